#pragma once
// A fresh folder under the temporary folder, with a Cyrillic name, removed at the end.

#include <string>
#include <vector>

namespace tw::win32::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::u16string& Path() const { return path_; }
    std::u16string File(const std::u16string& name) const { return path_ + u"\\" + name; }

private:
    std::u16string path_;
};

// The whole content of a file, or nothing when it cannot be read.
std::vector<unsigned char> ReadAll(const std::u16string& path);

}  // namespace tw::win32::test
