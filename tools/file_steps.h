// The few steps of gra2svg's own that differ between systems.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace gra2svg {

// Standard input and output carry bytes unchanged (Windows would otherwise
// read and write them as text, with CR LF and CTRL+Z rules of its own).
void use_binary_standard_streams();

// Gives the new file fd the permission bits that a file created by the
// user gets (0666 less the umask); 0 or the errno of the failure.
int give_usual_mode(int fd);

// write(2) of at most size bytes: the bytes written, or -1 with errno set.
long write_some(int fd, const char* data, std::size_t size);

// True when the two names name one existing file.
bool same_file(const std::string& a, const std::string& b);

// Puts the file from in the place of to, replacing a file there; 0 or the
// errno of the failure.
int replace_file(const char* from, const char* to);

// A new file for reading and writing that goes away when it is closed (or
// the program ends); null with errno set when none can be made.
std::FILE* temporary_file();

// Where Ngraph looks for its Ngraph.ini, in order: the user's own file
// first; the first that exists is the one Ngraph reads, whole.
std::vector<std::string> ngraph_ini_places();

} // namespace gra2svg
