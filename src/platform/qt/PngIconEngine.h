#pragma once

#include <QIconEngine>
#include <QPixmap>
#include <QString>

#include <map>

namespace tw::qt {

// An icon of PNG files of the program's resources, one per square size, each read only
// when a size is first asked for, and read as PNG by Qt's own reader: an icon made with
// QIcon::addFile asks every image plugin what its file is, and so loads them all.
class PngIconEngine final : public QIconEngine {
public:
    void AddFile(int size, const QString& path) { files_[size] = path; }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override { return QStringLiteral("PngIconEngine"); }
    bool isNull() override { return files_.empty(); }

private:
    // The size that best shows `wanted`: the smallest at least as large, else the largest.
    int BestSize(const QSize& wanted) const;

    std::map<int, QString> files_;
    std::map<int, QPixmap> read_;
};

}  // namespace tw::qt
