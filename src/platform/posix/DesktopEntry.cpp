/*
 * Turns the text of a desktop entry into its fields, and an Exec value into an argument vector for
 * one file. ParseDesktopEntry walks the text line by line and undoes the string escapes, so
 * ExpandExec expects an Exec value that has already been through that step. ExpandExec then splits
 * the value into tokens, replaces field codes token by token and adds the path at the end if no
 * code used it. Both clear their output first, so nothing from an earlier call survives a failure.
 */
#include "platform/posix/DesktopEntry.h"

namespace tw::posix {

namespace {

// A carriage return is cut at the end too, so files with CRLF line ends parse like the others.
std::string Trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) {
        --e;
    }
    return s.substr(b, e - b);
}

// The escapes of a string value: \s \n \t \r \\.
std::string UnescapeValue(const std::string& v) {
    // One pass from left to right, so an escaped backslash followed by n yields a backslash and an
    // n, not a line break. Unknown escapes keep their backslash, which leaves escaped quotes
    // intact for Tokenize; a lone backslash at the end stays as well.
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default:
                out += '\\';
                out += v[i];
                break;
        }
    }
    return out;
}

bool IsTrue(const std::string& v) {
    return v == "true";
}

// Empty items vanish and the closing semicolon is optional: "a;;b;" and "a;b" both give a and b.
std::vector<std::string> SplitSemicolons(const std::string& v) {
    std::vector<std::string> items;
    std::string item;
    for (char c : v) {
        if (c == ';') {
            if (!item.empty()) {
                items.push_back(item);
            }
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty()) {
        items.push_back(item);
    }
    return items;
}

// Quoted is set when any part of the token stood in quotes, and then holds for the whole token.
struct Token {
    std::string Text;
    bool Quoted = false;
};

// Quotes may begin in the middle of a token: a"b c"d becomes the single token ab cd. A backslash
// escapes the next character inside quotes only, and "" yields an empty token that is kept. An
// unclosed quote or a value without tokens gives false.
bool Tokenize(const std::string& exec, std::vector<Token>& tokens) {
    tokens.clear();
    size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == ' ' || exec[i] == '\t' || exec[i] == '\n') {
            ++i;
            continue;
        }
        Token token;
        while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t' && exec[i] != '\n') {
            if (exec[i] == '"') {
                token.Quoted = true;
                ++i;
                bool closed = false;
                while (i < exec.size()) {
                    if (exec[i] == '"') {
                        closed = true;
                        ++i;
                        break;
                    }
                    if (exec[i] == '\\' && i + 1 < exec.size()) {
                        ++i;
                    }
                    token.Text += exec[i++];
                }
                if (!closed) {
                    return false;
                }
            } else {
                token.Text += exec[i++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return !tokens.empty();
}

}  // namespace

bool ParseDesktopEntry(const std::string& text, DesktopEntry& entry) {
    entry = DesktopEntry{};
    bool inGroup = false;
    bool found = false;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = Trim(text.substr(begin, end - begin));
        // For a last line without a line break this lands past the end of the text, which ends the
        // loop.
        begin = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // Any other group header switches key reading off again, while found remembers that
            // the wanted group was there. A key that occurs twice keeps its last value.
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        if (!inGroup) {
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (key == "Type") {
            entry.Type = value;
        } else if (key == "Exec") {
            entry.Exec = UnescapeValue(value);
        } else if (key == "TryExec") {
            entry.TryExec = UnescapeValue(value);
        } else if (key == "Hidden") {
            entry.Hidden = IsTrue(value);
        } else if (key == "Terminal") {
            entry.Terminal = IsTrue(value);
        } else if (key == "MimeType") {
            entry.MimeTypes = SplitSemicolons(value);
        }
    }
    return found;
}

std::string FileUrl(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for bytes above 0x7F. A
    // space, 0x20, becomes %20.
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0x0F];
        }
    }
    return url;
}

bool ExpandExec(const std::string& exec, const std::string& path, std::vector<std::string>& argv) {
    std::vector<Token> tokens;
    argv.clear();
    if (!Tokenize(exec, tokens)) {
        return false;
    }
    bool usedFile = false;
    for (const Token& token : tokens) {
        // Field codes in quoted tokens are left as they stand, so "%f" does not count as a use of
        // the file and the path is still appended later.
        if (token.Quoted) {
            argv.push_back(token.Text);
            continue;
        }
        std::string arg;
        bool dropped = false;
        for (size_t i = 0; i < token.Text.size(); ++i) {
            // A percent sign at the very end has no code after it and is kept as text.
            if (token.Text[i] != '%' || i + 1 == token.Text.size()) {
                arg += token.Text[i];
                continue;
            }
            const char code = token.Text[++i];
            switch (code) {
                case '%': arg += '%'; break;
                case 'f':
                case 'F':
                    arg += path;
                    usedFile = true;
                    break;
                case 'u':
                case 'U':
                    arg += FileUrl(path);
                    usedFile = true;
                    break;
                default: dropped = true; break;
            }
        }
        // An argument that was nothing but dropped codes (%i, %c, %k, ...) goes away.
        if (!(dropped && arg.empty())) {
            argv.push_back(arg);
        }
        // The program itself never comes from the file being opened.
        if (argv.size() == 1 && usedFile) {
            return false;
        }
    }
    // A quoted empty first token passes the loop, so the program name is checked once more here.
    if (argv.empty() || argv[0].empty()) {
        return false;
    }
    if (!usedFile) {
        argv.push_back(path);
    }
    return true;
}

}  // namespace tw::posix
