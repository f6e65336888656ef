// The state of one run, gathered in one place.
//
// The tool is one flat procedure over process-wide state; this is that
// state. There is one instance, `run`, and every step reads and writes its
// members directly. Starting afresh is one assignment (run = Run{}), and a
// test sets up the moment it needs with designated initializers.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "text/text.h"

constexpr int table_entries = 201;

// Where the texts of the field table live. Entries view the copy of the
// record that set them; the copies of the last two records are kept, and
// an entry that a later record leaves alone moves into kept_texts before
// its copy is used again.
struct FieldStorage {
    std::array<Text, 2> record_copies;
    std::size_t current_copy = 0;
    std::array<Text, table_entries> kept_texts;
    // Entries 0 to entries_in_copy - 1 view the current copy.
    int entries_in_copy = 0;
};

struct Run {
    // The program's arguments joined by blanks: set by main.
    Text raw_command_tail{};
    // Set by start_up: the name without ".GRA", and 1 when "/C" was given.
    Text base_name{};
    Int16 zeroing_switch_flag = 0;

    // Set by the conversion pass when it sets the input aside: the on-disk
    // names of the input (later the output) and of the work file.
    std::string input_path{};
    std::string work_path{};
    // The two files and their buffers: opened and closed by the pass, read
    // by read_record, written by write_record.
    platform::InputFile work_file{};
    platform::OutputFile output_file{};
    // Set by at_end_of_input at the end of the file or at 0x1A.
    bool input_ended = false;
    // The record read_record read last, without its line end; rewritten in
    // place by dispatch.
    Text current_record{};

    // Set by split_record, never cleared: an entry that a record does not
    // set keeps its old value.
    std::array<std::string_view, table_entries> field_table{};
    std::array<Int16, table_entries> value_table{};
    FieldStorage field_storage{};

    // Set by "%" records.
    Text object_name{};
    // Value 2 of the latest "A" record, taken before it is rewritten.
    Int16 dash_type = 0;

    // Set by the pass at its end: the output file's name as it stands on
    // disk, for the follow-up command.
    Text converted_file_name{};
};

extern Run run;
