// The background-work contract on the Qt layer: its worker, and the top-level handler that
// event handlers report to.

#include <QApplication>
#include <QElapsedTimer>

#include "BackgroundWorkContract.h"
#include "platform/qt/EventGuard.h"
#include "platform/qt/QtBackgroundWork.h"

namespace tw::test {
namespace {

class QtHarness final : public BackgroundWorkHarness {
public:
    QtHarness() {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // like the application itself.
        static int argc = 1;
        static char name[] = "tw_qt_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            static QApplication app(argc, argv);
        }
        qt::SetUncaughtErrorHandler([this] {
            error_ = UncaughtError{CurrentErrorRecord(), std::this_thread::get_id()};
        });
    }
    // The handler captures this, so it has to be removed before the members go.
    ~QtHarness() override { qt::SetUncaughtErrorHandler(nullptr); }

    IBackgroundWork& Work() override { return work_; }
    // Pumps events in slices of at most 10 ms and returns an empty optional once the limit passes.
    // error_ is not reset: after one error, further calls return it at once.
    std::optional<UncaughtError> RunUntilUncaughtError(std::chrono::milliseconds limit) override {
        QElapsedTimer clock;
        clock.start();
        while (!error_ && clock.elapsed() < limit.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return error_;
    }

private:
    qt::QtBackgroundWork work_;
    std::optional<UncaughtError> error_;
};

}  // namespace

std::unique_ptr<BackgroundWorkHarness> MakeBackgroundWorkHarness() {
    return std::make_unique<QtHarness>();
}

}  // namespace tw::test
