/*
 * Opens a file and records it as a scene input only after it has opened.
 */
#include "lexer/input_files.h"

#include "lexer/reading.h"

bool openInputFile(std::ifstream& file, const std::string& path, const char* role) {
    file.open(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) return false;
    noteInputFile(path, role);
    return true;
}
