#pragma once
/// Numbered channels on files in the DOS text conventions, and the operations on whole files.

#include "textfile/channel_table.hpp"
#include "textfile/file_operations.hpp"
#include "textfile/line_files.hpp"

namespace zentu::textfile {

/// The whole of the text files: the channel table, its lines and the file operations. Callers
/// that need less take the part they use (LineFiles, FileOperations, ChannelTable).
class TextFiles : public LineFiles, public FileOperations {};

}  // namespace zentu::textfile
