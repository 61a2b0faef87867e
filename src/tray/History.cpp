/*
 * Opens a history file through the platform's file port and turns the outcome into one of three: a
 * reader that forwards to the port's file, null when the file is missing, or a raised error saying
 * why it was refused.
 */
#include "tray/History.h"

#include <string>

#include "platform/ErrorRecord.h"
#include "platform/Platform.h"

namespace tw {

namespace {

class PortHistoryFile final : public IHistoryFile {
public:
    explicit PortHistoryFile(std::unique_ptr<IReadableFile> file) : file_(std::move(file)) {}
    int64_t Size() override { return file_->Size(); }
    size_t ReadAt(int64_t offset, std::span<char> into) override {
        return file_->ReadAt(offset, into);
    }

private:
    std::unique_ptr<IReadableFile> file_;
};

}  // namespace

std::u16string HistoryRefusalText(ReadRefusal refusal, int32_t error) {
    switch (refusal) {
        case ReadRefusal::Link: return u"на месте файла стоит символическая ссылка";
        case ReadRefusal::NotRegular: return u"это не обычный файл";
        case ReadRefusal::FolderNotOwn:
            return u"каталог принадлежит другому пользователю или открыт другим для записи";
        // OpenHistoryFile returns null for a missing file before it asks for this text.
        case ReadRefusal::Missing: return u"файла нет";
        default: {
            std::u16string number;
            // Digits and a minus sign are ASCII, so widening char by char is exact: 13 gives
            // "ошибка 13 (…)".
            for (const char c : std::to_string(error)) {
                number += static_cast<char16_t>(c);
            }
            return u"ошибка " + number + u" (" + StandardErrorDescription(error) + u")";
        }
    }
}

std::unique_ptr<IHistoryFile> OpenHistoryFile(const std::u16string& path) {
    // The writer's rules: a FIFO planted at the path would hold the UI thread for good.
    ReadOpening opening = RequirePort(Platform().Files).OpenForReading(path);
    if (opening.File) {
        return std::make_unique<PortHistoryFile>(std::move(opening.File));
    }
    // Tested before the raise, so that having no history yet is not an error.
    if (opening.Refusal == ReadRefusal::Missing) {
        return nullptr;
    }
    // No return follows, so RaiseError must not come back.
    RaiseError(kErrPathFileAccess, u"History", HistoryRefusalText(opening.Refusal, opening.Error));
}

}  // namespace tw
