#include "platform/qt/QtWindowing.h"

#include <QApplication>
#include <QDir>
#include <QString>

#include "platform/qt/PngIconEngine.h"
#include "platform/qt/QtPicture.h"

namespace tw::qt {

namespace {

struct IconFile {
    const char16_t* Resource;
    const char* File;
};

constexpr IconFile kIcons[] = {
    {u"A_MAIN", "tarnwell-watch"},   {u"LIGHT_YELLOW", "light-yellow"}, {u"LIGHT_RED", "light-red"},
    {u"LIGHT_GREEN", "light-green"}, {u"LIGHT_AMBER", "light-amber"},
};

bool SameName(const std::u16string& a, const char16_t* b) {
    // Resource names compare case-insensitively, as on Windows.
    return QString::fromStdU16String(a).compare(QString::fromUtf16(b), Qt::CaseInsensitive) == 0;
}

const IconFile* FindIcon(const std::u16string& name) {
    for (const IconFile& icon : kIcons) {
        if (SameName(name, icon.Resource)) {
            return &icon;
        }
    }
    return nullptr;
}

const QString kFolder = QStringLiteral(":/icons");

}  // namespace

QIcon ResourceIcon(const std::u16string& name) {
    const IconFile* icon = FindIcon(name);
    if (icon == nullptr) {
        return {};
    }
    // The pictures are named NAME-SIZE.png, one per square size. The folder is read
    // once, and without a name filter: a filter is a pattern Qt compiles on every call,
    // half a millisecond of each start for the five icons loaded.
    static const QStringList kFiles = QDir(kFolder).entryList(QDir::Files);
    const QString prefix = QString::fromLatin1(icon->File) + QLatin1Char('-');
    const QString suffix = QStringLiteral(".png");
    auto engine = std::make_unique<PngIconEngine>();
    for (const QString& file : kFiles) {
        if (!file.startsWith(prefix) || !file.endsWith(suffix)) {
            continue;
        }
        bool ok = false;
        const int size = QStringView(file)
                             .sliced(prefix.size(), file.size() - prefix.size() - suffix.size())
                             .toInt(&ok);
        if (ok) {
            engine->AddFile(size, kFolder + QLatin1Char('/') + file);
        }
    }
    return QIcon(engine.release());  // the icon owns its engine
}

// Without a display Qt must not touch images (it aborts before a QGuiApplication
// exists), so only the name is checked.
bool QtWindowing::SetWindowIcon(WindowHandle /*window*/, const std::u16string& iconName) {
    if (FindIcon(iconName) == nullptr) {
        return false;
    }
    if (haveDisplay_) {
        QApplication::setWindowIcon(ResourceIcon(iconName));
    }
    return true;
}

PictureRef QtWindowing::LoadIconSmall(const std::u16string& iconName) {
    if (FindIcon(iconName) == nullptr) {
        return nullptr;
    }
    return std::make_shared<QtPicture>(haveDisplay_ ? ResourceIcon(iconName) : QIcon());
}

WindowHandle QtWindowing::RegisterForm(std::function<void()> unload) {
    const WindowHandle window = nextForm_++;
    forms_[window] = std::move(unload);
    return window;
}

bool QtWindowing::UnloadForm(WindowHandle window) {
    auto it = forms_.find(window);
    if (it == forms_.end()) {
        return false;
    }
    std::function<void()> unload = std::move(it->second);
    forms_.erase(it);
    unload();
    return true;
}

bool QtWindowing::UnloadForms() {
    bool any = false;
    while (!forms_.empty()) {
        any = UnloadForm(forms_.begin()->first) || any;
    }
    return any;
}

}  // namespace tw::qt
