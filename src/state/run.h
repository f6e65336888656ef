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
#include <vector>

#include "platform/files.h"
#include "text/text.h"

constexpr int table_entries = 201;

// The record read last. It stays where read_record found it, in the work
// file's buffer, until a rule rewrites it: then it is copied into text of
// its own first. A record assigned from a text has text of its own at
// once. Only the record reader (io/record_io) places it, and only the rules
// that rewrite a record take it as text.
class Record {
public:
    Record& operator=(std::string_view bytes)
    {
        text_.assign(bytes);
        own_ = true;
        return *this;
    }
    // The record is the bytes where they lie in the work file's buffer;
    // they stay put until the next record is read.
    void lies_at(std::string_view bytes)
    {
        where_ = bytes;
        own_ = false;
    }
    std::string_view bytes() const { return own_ ? std::string_view(text_) : where_; }
    // True while the record is bytes of the work file's buffer, which has
    // room behind its end for scans of whole blocks.
    bool in_read_buffer() const { return !own_; }
    operator std::string_view() const { return bytes(); }
    std::size_t size() const { return bytes().size(); }
    bool empty() const { return bytes().empty(); }
    // The record as text that a rule may rewrite in place.
    Text& rewritable()
    {
        if (!own_) {
            text_.assign(where_);
            own_ = true;
        }
        return text_;
    }
    friend bool operator==(const Record& record, std::string_view bytes)
    {
        return record.bytes() == bytes;
    }

private:
    std::string_view where_{};
    Text text_{};
    bool own_ = true;
};

// Where the texts of the field table live. An entry views its text where
// splitting found it: in the work file's buffer, or, for a record that
// lies elsewhere, in record_copy. Before those bytes are used again, every
// entry still viewing them gets its text kept in kept_texts (entry k in
// kept_texts[k]), so an entry that later records leave alone keeps the
// text of the record that set it. Splitting does that itself: for the
// work file's buffer when the reader has left a block (read_block_left).
struct FieldStorage {
    std::array<Text, table_entries> kept_texts{};
    // A copy of a record that does not lie in the work file's buffer, with
    // room behind it for the scans that read whole blocks.
    std::vector<unsigned char> record_copy{};
};

// A short record of digit fields that splitting has checked whole but not
// cut yet: its letter is entry 0 at once, and entries 1 to last_entry are
// cut from its bytes in the read buffer only when one of them is looked at,
// or before those bytes are used again. A record that nobody asks the
// fields of, most line records, is never cut. Splitting puts a record here
// only when cutting it cannot fail, together with the function that cuts
// it; the tables call that function and know nothing else of splitting.
struct PendingFields {
    const char* bytes = nullptr;
    std::size_t size = 0;
    // 0: no record is pending.
    int last_entry = 0;
    void (*cut)() = nullptr;
};

// Cuts the pending record, if there is one, into the tables.
void settle_pending_fields();

// The field table or the value table. Looking at an entry other than 0
// settles the pending record first, so that every entry reads as if the
// record had been cut at once. raw() gives the entries as they stand, the
// pending record not cut: for splitting, which has settled or superseded
// the pending record itself.
template <class Entry>
class EntryTable {
public:
    Entry& operator[](std::size_t k)
    {
        if (k != 0)
            settle_pending_fields();
        return entries_[k];
    }
    static constexpr std::size_t size() { return table_entries; }
    void fill(const Entry& entry)
    {
        settle_pending_fields();
        entries_.fill(entry);
    }
    Entry* raw() { return entries_.data(); }

private:
    std::array<Entry, table_entries> entries_{};
};

struct Run {
    // The program's arguments joined by blanks: set by main. Not exact when
    // an argument had a character that the user's code page lacks or holds
    // only as a look-alike (Windows), which the name may not name.
    Text raw_command_tail{};
    bool command_tail_exact = true;
    // Set by start_up: the name without ".GRA", and 1 when "/C" was given.
    Text base_name{};
    Int16 zeroing_switch_flag = 0;
    // The encoding the name came in, from the command tail or the prompt.
    Encoding name_encoding = Encoding::shift_jis;
    // The input file's name as the user spelled it: the base name with its
    // letters as typed, before the command tail's upper-casing, and ".GRA"
    // as typed, or as the tool adds it where none was typed. Of the files
    // whose names differ only in letter case, the one of this spelling is
    // the drawing. Empty where only the upper-cased tail is known.
    std::string given_input_name{};
    // The directory that holds the drawing, found once when the input is
    // set aside: every later step on the files works in it.
    platform::Directory drawing_directory{};

    // The two files and their buffers: opened and closed by the pass; the
    // work file's buffers and read position belong to the record reader
    // (io/record_io), the output's buffer to the output file itself.
    platform::InputFile work_file{};
    platform::OutputFile output_file{};
    // Set by at_end_of_input at the end of the file or at 0x1A.
    bool input_ended = false;
    // Raised by the reader when it moves on to a new block of the work
    // file: the block it left keeps its bytes, and whatever views them
    // stays good, until the flag is lowered. Splitting has the reader lower
    // it (release_left_block) once the field table has kept its texts from
    // that block; until then the reader reads every further block in place
    // of the one it is in.
    bool read_block_left = false;
    // The record read_record read last, without its line end; rewritten by
    // dispatch.
    Record current_record{};

    // Set by split_record, never cleared: an entry that a record does not
    // set keeps its old value.
    EntryTable<std::string_view> field_table{};
    EntryTable<Int16> value_table{};
    FieldStorage field_storage{};
    // Set by split_record and cut by its function when an entry is looked
    // at.
    PendingFields pending_fields{};

    // Set by "%" records.
    Text object_name{};
    // Value 2 of the latest "A" record, taken before it is rewritten.
    Int16 dash_type = 0;
};

extern Run run;

inline void settle_pending_fields()
{
    if (run.pending_fields.last_entry != 0) [[unlikely]]
        run.pending_fields.cut();
}
