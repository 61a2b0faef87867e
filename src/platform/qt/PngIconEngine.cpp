/*
 * Serves an icon from a map of square sizes to PNG paths. Each request picks one size through
 * BestSize, and pixmap() reads that file once, keeps it in read_ and scales a copy down when it is
 * too large.
 */
#include "platform/qt/PngIconEngine.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace tw::qt {

int PngIconEngine::BestSize(const QSize& wanted) const {
    if (files_.empty()) {
        return 0;
    }
    const int edge = std::max(wanted.width(), wanted.height());
    // With files of 16, 32 and 64, a wanted 20x24 has edge 24 and gets 32; a wanted 100x100 is
    // past the end and gets 64.
    auto it = files_.lower_bound(edge);
    return it != files_.end() ? it->first : files_.rbegin()->first;
}

QPixmap PngIconEngine::pixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) {
    const int best = BestSize(size);
    if (best == 0) {
        return {};
    }
    auto it = read_.find(best);
    if (it == read_.end()) {
        QImageReader reader(files_[best], QByteArrayLiteral("png"));
        reader.setAutoDetectImageFormat(false);
        // A file that cannot be read is kept too, as a null pixmap, so it is not tried again.
        it = read_.emplace(best, QPixmap::fromImage(reader.read())).first;
    }
    // Never larger than asked for, as QIcon promises.
    if (it->second.width() > size.width() || it->second.height() > size.height()) {
        return it->second.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return it->second;
}

QSize PngIconEngine::actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) {
    const int best = BestSize(size);
    if (best == 0) {
        return {};
    }
    return QSize(best, best).boundedTo(size);
}

void PngIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                          QIcon::State state) {
    // The pixmap may be smaller than the rectangle; drawPixmap then stretches it to fill.
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
}

QIconEngine* PngIconEngine::clone() const {
    return new PngIconEngine(*this);  // QIcon owns what its engine's clone returns
}

QList<QSize> PngIconEngine::availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) {
    QList<QSize> sizes;
    for (const auto& [size, path] : files_) {
        sizes.append(QSize(size, size));
    }
    return sizes;
}

}  // namespace tw::qt
