#include "tray/LoginCommand.h"

#include <cstdint>
#include <utility>

#include "platform/Utf.h"
#include "tray/Settings.h"

namespace tw {

namespace {

// Characters the Exec key reserves: an argument holding one is quoted.
constexpr std::u16string_view kExecReserved = u" \t\n\r\"'\\><~|&;$*?#`()=";
// Escaped by a backslash inside a quoted Exec argument.
constexpr std::u16string_view kExecEscaped = u"\"`$\\";
// Longest name part kept before a long address is shortened to a prefix and a digest.
constexpr size_t kNameRoom = 160;

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v';
}

char16_t FoldLatin(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

std::u16string Folded(std::u16string_view text) {
    std::u16string folded;
    for (char16_t c : text) {
        folded.push_back(FoldLatin(c));
    }
    return folded;
}

std::u16string HexDigest(std::u16string_view text) {
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (char16_t c : text) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    std::u16string hex;
    for (int shift = 60; shift >= 0; shift -= 4) {
        hex.push_back(u"0123456789abcdef"[(hash >> shift) & 0xF]);
    }
    return hex;
}

std::u16string ExecArgument(const std::u16string& argument) {
    std::u16string plain;
    for (char16_t c : argument) {
        plain.push_back(c);
        if (c == u'%') {
            plain.push_back(u'%');
        }
    }
    const bool quote = plain.empty() || plain.find_first_of(kExecReserved) != std::u16string::npos;
    if (!quote) {
        return plain;
    }
    std::u16string quoted = u"\"";
    for (char16_t c : plain) {
        if (kExecEscaped.find(c) != std::u16string_view::npos) {
            quoted.push_back(u'\\');
        }
        quoted.push_back(c);
    }
    quoted.push_back(u'"');
    return quoted;
}

// The quoting CommandLineToArgvW undoes: backslashes are literal except before a quote.
std::u16string WindowsArgument(const std::u16string& argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
        return argument;
    }
    std::u16string quoted = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote each backslash is doubled, and the quote itself escaped.
        quoted.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // Before the closing quote too.
    quoted.append(2 * backslashes, u'\\');
    quoted.push_back(u'"');
    return quoted;
}

// Field codes: %% a percent sign, any other code nothing.
std::u16string ExpandFieldCodes(const std::u16string& token, bool& onlyCode) {
    std::u16string text;
    onlyCode = false;
    for (size_t i = 0; i < token.size(); ++i) {
        if (token[i] != u'%' || i + 1 == token.size()) {
            text.push_back(token[i]);
        } else if (token[++i] == u'%') {
            text.push_back(u'%');
        } else {
            onlyCode = token.size() == 2;
        }
    }
    return text;
}

std::vector<std::u16string> SplitExec(std::u16string_view line) {
    std::vector<std::u16string> argv;
    std::u16string token;
    bool inToken = false;
    size_t i = 0;
    auto finish = [&] {
        if (inToken) {
            bool onlyCode = false;
            std::u16string text = ExpandFieldCodes(token, onlyCode);
            if (!onlyCode) {
                argv.push_back(std::move(text));
            }
        }
        token.clear();
        inToken = false;
    };
    while (i < line.size()) {
        const char16_t c = line[i++];
        if (IsBlank(c)) {
            finish();
        } else if (c == u'"') {
            inToken = true;
            while (i < line.size() && line[i] != u'"') {
                if (line[i] == u'\\' && i + 1 < line.size() &&
                    kExecEscaped.find(line[i + 1]) != std::u16string_view::npos) {
                    ++i;
                }
                token.push_back(line[i++]);
            }
            ++i;  // the closing quote
        } else if (c == u'\'') {
            // Not the key's own syntax, but what a shell reads, as some entries made by hand do.
            inToken = true;
            while (i < line.size() && line[i] != u'\'') {
                token.push_back(line[i++]);
            }
            ++i;
        } else if (c == u'\\' && i < line.size()) {
            inToken = true;
            token.push_back(line[i++]);
        } else {
            inToken = true;
            token.push_back(c);
        }
    }
    finish();
    return argv;
}

// CommandLineToArgvW: the program's name ends at a blank or, quoted, at the next quote;
// in the arguments 2n backslashes before a quote are n and the quote opens or closes, 2n+1
// are n and a literal quote, and three quotes in a row give one literal quote.
std::vector<std::u16string> SplitWindows(std::u16string_view line) {
    std::vector<std::u16string> argv;
    size_t i = 0;
    std::u16string program;
    if (i < line.size() && line[i] == u'"') {
        ++i;
        while (i < line.size() && line[i] != u'"') {
            program.push_back(line[i++]);
        }
        if (i < line.size()) {
            ++i;
        }
    } else {
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t') {
            program.push_back(line[i++]);
        }
    }
    argv.push_back(std::move(program));
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) {
        ++i;
    }
    if (i == line.size()) {
        return argv;
    }
    std::u16string arg;
    size_t backslashes = 0;
    int quotes = 0;
    bool pending = true;
    while (i < line.size()) {
        const char16_t c = line[i];
        if ((c == u' ' || c == u'\t') && quotes == 0) {
            arg.append(backslashes, u'\\');
            backslashes = 0;
            argv.push_back(std::exchange(arg, std::u16string()));
            while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) {
                ++i;
            }
            pending = i < line.size();
            continue;
        }
        if (c == u'\\') {
            ++backslashes;
            ++i;
            continue;
        }
        if (c == u'"') {
            arg.append(backslashes / 2, u'\\');
            if (backslashes % 2 == 0) {
                ++quotes;
            } else {
                arg.push_back(u'"');
            }
            backslashes = 0;
            ++i;
            while (i < line.size() && line[i] == u'"') {
                if (++quotes == 3) {
                    arg.push_back(u'"');
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2) {
                quotes = 0;
            }
            continue;
        }
        arg.append(backslashes, u'\\');
        backslashes = 0;
        arg.push_back(c);
        ++i;
    }
    if (pending) {
        arg.append(backslashes, u'\\');
        argv.push_back(std::move(arg));
    }
    return argv;
}

std::u16string_view BaseName(CommandSyntax syntax, std::u16string_view path) {
    const size_t cut = path.find_last_of(syntax == CommandSyntax::Windows ? u"\\/" : u"/");
    return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

bool SameProgram(CommandSyntax syntax, std::u16string_view given, std::u16string_view path) {
    if (syntax == CommandSyntax::DesktopEntry) {
        return given == path ||
               (given.find(u'/') == std::u16string_view::npos && given == BaseName(syntax, path));
    }
    // Windows file names ignore case, and a name found on the PATH may leave out ".exe".
    const std::u16string name = Folded(given);
    const std::u16string full = Folded(path);
    if (name == full) {
        return true;
    }
    if (name.find_first_of(u"\\/") != std::u16string::npos) {
        return false;
    }
    const std::u16string base(BaseName(syntax, full));
    return name == base || name + u".exe" == base;
}

}  // namespace

std::u16string JoinCommandLine(CommandSyntax syntax, const std::vector<std::u16string>& argv) {
    std::u16string line;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) {
            line.push_back(u' ');
        }
        if (syntax == CommandSyntax::DesktopEntry) {
            line += ExecArgument(argv[i]);
        } else if (i == 0) {
            // The program's name takes no escapes: always quoted, it may hold blanks.
            line += u"\"" + argv[i] + u"\"";
        } else {
            line += WindowsArgument(argv[i]);
        }
    }
    return line;
}

std::vector<std::u16string> SplitCommandLine(CommandSyntax syntax, std::u16string_view line) {
    return syntax == CommandSyntax::DesktopEntry ? SplitExec(line) : SplitWindows(line);
}

std::u16string LoginEntryName(CommandSyntax syntax, std::u16string_view address) {
    const std::u16string folded = Folded(address);
    std::u16string part;
    if (syntax == CommandSyntax::DesktopEntry) {
        // Bytes other than these become _XX, '_' itself too: distinct addresses keep
        // distinct names, and no name holds a separator or starts with a dot.
        for (unsigned char byte : Utf16ToUtf8(folded)) {
            if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '.' ||
                byte == '-') {
                part.push_back(byte);
            } else {
                part += u"_";
                part.push_back(u"0123456789abcdef"[byte >> 4]);
                part.push_back(u"0123456789abcdef"[byte & 0xF]);
            }
        }
    } else {
        for (char16_t c : folded) {
            part.push_back(c < 0x20 ? u'_' : c);
        }
    }
    if (part.size() > kNameRoom) {
        part = part.substr(0, kNameRoom - 17) + u"~" + HexDigest(folded);
    }
    return syntax == CommandSyntax::DesktopEntry ? u"tarnwell-watch-" + part + u".desktop"
                                                 : u"Tarnwell watch: " + part;
}

bool StartsProgramFor(CommandSyntax syntax, const std::vector<std::u16string>& argv,
                      std::u16string_view programPath, std::u16string_view address) {
    if (argv.empty() || !SameProgram(syntax, argv.front(), programPath)) {
        return false;
    }
    const std::vector<std::u16string> arguments(argv.begin() + 1, argv.end());
    const std::u16string watched = AddressOf(arguments);
    return !watched.empty() && Folded(watched) == Folded(address);
}

}  // namespace tw
