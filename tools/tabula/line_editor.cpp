// A small line editor for the interactive shell: raw terminal input with cursor movement,
// deletion and history. Falls back to plain reading when the terminal cannot be put in raw mode.
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/tabula/tabula_shell.h"

namespace pgh {
namespace {

// Repaints the whole line: carriage return, prompt and text, clear to end of line (ESC [K), return
// again, then move right by prompt length plus cursor. Example: prompt "tabula> " (8 characters)
// and cursor 3 emit ESC[11C.
void Redraw(const std::string& prompt, const std::string& line, size_t cursor) {
    std::string out = "\r" + prompt + line + "\x1b[K\r";
    out += "\x1b[" + std::to_string(prompt.size() + cursor) + "C";
    // A move of zero columns drops its four bytes "ESC [ 0 C", because terminals treat a zero
    // count as one column.
    if (prompt.size() + cursor == 0) out.resize(out.size() - 4);
    ::write(1, out.data(), out.size());
}

}  // namespace

// If standard input is not a terminal, tcgetattr fails and a plain getline reads after the prompt.
// Otherwise canonical mode and echo are turned off so each byte arrives at once (VMIN 1, VTIME 0)
// and Redraw does the echoing. Every way out of the loop restores the saved settings.
bool ReadEditedLine(const std::string& prompt, std::string& line,
                    std::vector<std::string>& history) {
    line.clear();
    termios saved;
    if (::tcgetattr(0, &saved) != 0) {
        std::cout << prompt << std::flush;
        return static_cast<bool>(std::getline(std::cin, line));
    }
    termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &raw);
    // recalled indexes history; history.size() stands for the fresh line below the newest entry.
    size_t cursor = 0, recalled = history.size();
    bool got = true;
    Redraw(prompt, line, cursor);
    for (;;) {
        char c;
        if (::read(0, &c, 1) != 1) {
            got = false;
            break;
        }
        if (c == '\n' || c == '\r') break;
        if (c == 4 && line.empty()) {  // Ctrl-D on an empty line ends the input
            got = false;
            break;
        }
        // 127 (DEL) and 8 (Ctrl-H) are backspace; 1 and 5 are Ctrl-A and Ctrl-E, home and end.
        if (c == 127 || c == 8) {
            if (cursor > 0) line.erase(--cursor, 1);
        } else if (c == 1) {
            cursor = 0;
        } else if (c == 5) {
            cursor = line.size();
        } else if (c == 27) {
            char seq[3] = {};
            // Escape sequences are read as ESC [ X; an incomplete read drops the sequence without
            // a redraw.
            if (::read(0, &seq[0], 1) != 1 || ::read(0, &seq[1], 1) != 1) continue;
            if (seq[0] != '[') continue;
            switch (seq[1]) {
                case 'C':
                    if (cursor < line.size()) ++cursor;
                    break;
                case 'D':
                    if (cursor > 0) --cursor;
                    break;
                case 'H':
                    cursor = 0;
                    break;
                case 'F':
                    cursor = line.size();
                    break;
                case 'A':
                    // Up steps back one entry and puts the cursor at its end; editing a recalled
                    // line does not change history.
                    if (recalled > 0) line = history[--recalled], cursor = line.size();
                    break;
                case 'B':
                    // Down past the newest entry lands on an empty line.
                    if (recalled < history.size()) ++recalled;
                    line = recalled < history.size() ? history[recalled] : std::string();
                    cursor = line.size();
                    break;
                // ESC [ 3 ~ is the Delete key; it removes the character under the cursor.
                case '3':
                    if (::read(0, &seq[2], 1) == 1 && seq[2] == '~' && cursor < line.size())
                        line.erase(cursor, 1);
                    break;
                default:
                    break;
            }
        } else if (static_cast<unsigned char>(c) >= 32) {
            // Control bytes not handled above are ignored. Bytes from 128 up are inserted, so
            // UTF-8 text is stored byte by byte and the cursor counts bytes.
            line.insert(cursor++, 1, c);
        }
        Redraw(prompt, line, cursor);
    }
    ::tcsetattr(0, TCSANOW, &saved);
    ::write(1, "\n", 1);
    return got;
}

}  // namespace pgh
