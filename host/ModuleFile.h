// A module file checked before the dynamic loader sees it. The loader waits for ever on a pipe that
// nobody writes, and it maps the file's segments: one cut short ends the process with a bus error
// when its missing pages are touched. So only a regular file whose headers and segments lie within
// its length is handed on, opened without waiting.
#pragma once

#include <string>

namespace host {

// Opens the file that path names (following links) for reading, close-on-exec, once it is known to
// be a regular file that holds a whole shared object of this machine's kind. Returns the descriptor,
// or -1 with a message that names path as given.
int OpenModuleFile(const std::string& path, std::string& error);

// Whether the open file is a shared object that this process can load and that is whole: its ELF
// header of this machine's class, byte order and processor, its program headers, every segment's
// bytes and its section headers within its length. False with the reason ("the file is empty").
bool CheckSharedObject(int descriptor, std::string& why);

// Whether the shared object names a library or a search folder relative to its own folder ($ORIGIN),
// which the loader resolves from the name it is loaded under: such a module is loaded by its path.
bool NamesItsOwnFolder(int descriptor);

} // namespace host
