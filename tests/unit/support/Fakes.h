#pragma once
// Fakes of the platform ports: they record what the core asked for and answer from a
// script, so tests assert what the user would see.

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/Utf.h"

namespace tw::test {

struct ShownBox {
    std::u16string Text;
    MessageIcon Icon;
};

class FakeMessageBox final : public IMessageBox {
public:
    int32_t Show(const std::u16string& text, MessageIcon icon) override {
        Shown.push_back({text, icon});
        if (ThrowOnShow) {
            RaiseError(kErrInvalidCall, u"FakeMessageBox");
        }
        return kIdOk;
    }
    std::vector<ShownBox> Shown;
    bool ThrowOnShow = false;
};

class FakeAppServices final : public IAppServices {
public:
    CommandLineArgs& Arguments() override { return Args; }
    std::u16string ArgumentText() const override { return Text; }
    ApplicationInfo Application() const override { return App; }
    void ShowAbout(WindowHandle owner, const ApplicationInfo& app,
                   const std::u16string& description, const PictureRef& picture,
                   const std::u16string& dedication) override {
        Abouts.push_back({owner, app, description, picture, dedication});
    }

    // Sets the arguments and the argument text the way the Linux entry joins them.
    void SetArguments(std::vector<std::u16string> items) {
        Text.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            Text += (i ? u" " : u"") + items[i];
        }
        Args = ArgumentList(std::move(items));
    }

    ArgumentList Args;
    std::u16string Text;
    ApplicationInfo App{u"/opt/tw", u"tarnwell-watch", u"Talvek - Tarnwell watch", 1, 5, 38};
    struct About {
        WindowHandle Owner;
        ApplicationInfo App;
        std::u16string Description;
        PictureRef Picture;
        std::u16string Dedication;
    };
    std::vector<About> Abouts;
};

class FakeSockets final : public ISocketLibrary {
public:
    int32_t Startup(uint16_t version) override {
        StartupVersions.push_back(version);
        if (StartupResult == 0) {
            ++Started;
        }
        return StartupResult;
    }
    int32_t Cleanup() override {
        ++Cleanups;
        if (OnCleanup) {
            OnCleanup();
        }
        if (Started == 0) {
            return 10093;
        }
        --Started;
        return CleanupResult;
    }
    std::optional<HostAddress> ResolveName(const std::u16string& name) override {
        Lookups.push_back(name);
        auto it = Hosts.find(name);
        if (it == Hosts.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    int32_t StartupResult = 0;
    int32_t CleanupResult = 0;
    int Started = 0;
    int Cleanups = 0;
    std::vector<uint16_t> StartupVersions;
    std::vector<std::u16string> Lookups;
    std::map<std::u16string, HostAddress> Hosts;  // name -> IPv4 (network order) or IPv6
    std::function<void()> OnCleanup;
};

struct SentEcho {
    uint32_t Address;                     // 0 for an IPv6 echo
    std::optional<Ipv6Address> Address6;  // set for an IPv6 echo
    std::vector<uint8_t> Data;
    uint32_t TimeoutMs;
};

// Answers each echo from a script; an empty script answers "timed out".
class FakeIcmp final : public IIcmpService {
public:
    class Handle final : public IIcmpHandle {
    public:
        explicit Handle(FakeIcmp& owner) : owner_(owner) {}
        ~Handle() override {
            ++owner_.Closed;
            // A handle that ends drops its pending attempt's completion.
            owner_.Completions.clear();
        }
        EchoReply SendEcho(uint32_t address, std::span<const uint8_t> data,
                           uint32_t timeoutMs) override {
            owner_.Sent.push_back({address, std::nullopt, {data.begin(), data.end()}, timeoutMs});
            return NextReply();
        }
        EchoReply SendEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                            uint32_t timeoutMs) override {
            owner_.Sent.push_back({0, address, {data.begin(), data.end()}, timeoutMs});
            return NextReply();
        }

    private:
        EchoReply NextReply() {
            if (owner_.Replies.empty()) {
                return {kIpReqTimedOut, 0, 0};
            }
            EchoReply reply = owner_.Replies.front();
            owner_.Replies.pop_front();
            return reply;
        }
        void CancelWait() override { ++owner_.CancelledWaits; }
        bool Asynchronous() const override { return owner_.Async; }
        // Decides the reply now and keeps it with `done` until the test completes it.
        void StartEcho(uint32_t address, std::span<const uint8_t> data, uint32_t timeoutMs,
                       std::function<void(const EchoReply&)> done) override {
            owner_.Completions.push_back({SendEcho(address, data, timeoutMs), std::move(done)});
        }
        void StartEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                        uint32_t timeoutMs, std::function<void(const EchoReply&)> done) override {
            owner_.Completions.push_back({SendEcho6(address, data, timeoutMs), std::move(done)});
        }

        FakeIcmp& owner_;
    };

    // Runs the oldest pending completion of StartEcho, as the event loop would.
    void Complete() {
        Completion next = std::move(Completions.front());
        Completions.pop_front();
        next.Done(next.Reply);
    }

    std::unique_ptr<IIcmpHandle> IcmpCreateFile() override {
        ++Created;
        if (FailCreate) {
            return nullptr;
        }
        return std::make_unique<Handle>(*this);
    }

    bool FailCreate = false;
    int Created = 0;
    int Closed = 0;
    int CancelledWaits = 0;
    bool Async = false;  // the handles wait on the event loop (StartEcho)
    struct Completion {
        EchoReply Reply;
        std::function<void(const EchoReply&)> Done;
    };
    std::deque<Completion> Completions;
    std::deque<EchoReply> Replies;
    std::vector<SentEcho> Sent;
};

class FakeClock final : public IClock {
public:
    SystemTime LocalNow() override { return Now; }
    ZonedTime ZonedNow() override { return {Now, UtcOffsetMinutes}; }
    SystemTime Now{2015, 3, 6, 7, 9, 5, 2, 0};
    int32_t UtcOffsetMinutes = 180;
};

class FakeWindowing final : public IWindowing {
public:
    void InitCommonControls() override { ++CommonControlsInits; }
    WindowHandle MainWindowHandle() override { return 77; }
    bool SetWindowIcon(WindowHandle window, const std::u16string& iconName) override {
        WindowIcons.push_back({window, iconName});
        return true;
    }
    PictureRef LoadIconSmall(const std::u16string& iconName) override;
    WindowHandle RegisterForm(std::function<void()> unload) override {
        FormUnloads.push_back(std::move(unload));
        return kFirstFormWindow + static_cast<WindowHandle>(FormUnloads.size()) - 1;
    }
    bool UnloadForm(WindowHandle window) override {
        Unloaded.push_back(window);
        const auto form = static_cast<size_t>(window - kFirstFormWindow);
        if (window >= kFirstFormWindow && form < FormUnloads.size() && FormUnloads[form]) {
            auto unload = std::move(FormUnloads[form]);
            FormUnloads[form] = nullptr;
            unload();
            return true;
        }
        return OnUnload ? (OnUnload(), true) : true;
    }
    static constexpr WindowHandle kFirstFormWindow = 1001;

    int CommonControlsInits = 0;
    std::vector<std::pair<WindowHandle, std::u16string>> WindowIcons;
    std::vector<WindowHandle> Unloaded;
    std::function<void()> OnUnload;
    std::vector<std::function<void()>> FormUnloads;
};

// A picture that remembers which icon it was loaded from.
struct NamedPicture final : Picture {
    explicit NamedPicture(std::u16string name) : Name(std::move(name)) {}
    std::u16string Name;
};

inline PictureRef FakeWindowing::LoadIconSmall(const std::u16string& iconName) {
    return std::make_shared<NamedPicture>(iconName);
}

// What the tray fakes were asked, in order, in one list shared between them.
using CallJournal = std::vector<std::u16string>;

class FakeTrayIcon final : public ITrayIcon {
public:
    explicit FakeTrayIcon(std::shared_ptr<CallJournal> journal) : Journal(std::move(journal)) {}
    void TipText(const std::u16string& text) override {
        Tip = text;
        Journal->push_back(u"TipText " + text);
    }
    void TrayIcon(const PictureRef& picture) override {
        const auto* named = dynamic_cast<const NamedPicture*>(picture.get());
        Icon = named != nullptr ? named->Name : u"?";
        Journal->push_back(u"TrayIcon " + Icon);
    }
    void IconVisible(bool visible) override {
        if (FailShow && visible) {
            RaiseError(kErrInvalidCall, u"FakeTrayIcon", u"No notification area");
        }
        Visible = visible;
        Journal->push_back(visible ? u"IconVisible on" : u"IconVisible off");
    }
    void ShowBalloon(const std::u16string& text, const std::u16string& title,
                     int32_t iconKind) override {
        if (FailBalloon) {
            RaiseError(kErrInvalidCall, u"FakeTrayIcon", u"No notification service");
        }
        Balloons.push_back({text, title, iconKind});
        Journal->push_back(u"ShowBalloon " + title);
    }
    bool ShowsTooltips() const override { return Tooltips; }

    struct Balloon {
        std::u16string Text;
        std::u16string Title;
        int32_t IconKind;
        bool operator==(const Balloon&) const = default;
        friend void PrintTo(const Balloon& balloon, std::ostream* out) {
            *out << "{" << Utf16ToUtf8(balloon.Text) << " | " << Utf16ToUtf8(balloon.Title) << " | "
                 << balloon.IconKind << "}";
        }
    };
    std::shared_ptr<CallJournal> Journal;
    std::u16string Tip;
    std::u16string Icon;
    bool Visible = false;
    bool FailShow = false;
    bool FailBalloon = false;
    bool Tooltips = true;  // what ShowsTooltips answers
    std::vector<Balloon> Balloons;
};

// Timers that tick only when the test says so.
class FakeTimers final : public ITimerFactory {
public:
    struct State {
        std::function<void()> Tick;
        int32_t Interval = 0;
        bool Enabled = false;
        int Starts = 0;  // countdowns begun: enabling, or a new interval while enabled
    };
    class Timer final : public ITimer {
    public:
        Timer(std::shared_ptr<State> state, std::shared_ptr<CallJournal> journal)
            : state_(std::move(state)), journal_(std::move(journal)) {}
        ~Timer() override { state_->Tick = nullptr; }
        void Interval(int32_t milliseconds) override {
            state_->Interval = milliseconds;
            state_->Starts += state_->Enabled ? 1 : 0;
        }
        void Enabled(bool enabled) override {
            state_->Enabled = enabled;
            state_->Starts += enabled ? 1 : 0;
            journal_->push_back(enabled ? u"Timer on" : u"Timer off");
        }
        bool Enabled() const override { return state_->Enabled; }

    private:
        std::shared_ptr<State> state_;
        std::shared_ptr<CallJournal> journal_;
    };

    explicit FakeTimers(std::shared_ptr<CallJournal> journal) : Journal(std::move(journal)) {}
    std::unique_ptr<ITimer> CreateTimer(std::function<void()> tick) override {
        Created.push_back(std::make_shared<State>());
        Created.back()->Tick = std::move(tick);
        return std::make_unique<Timer>(Created.back(), Journal);
    }
    // Ticks the last timer made, as the platform would once its interval passed.
    void Tick() {
        State& timer = *Created.back();
        if (timer.Enabled && timer.Tick) {
            timer.Tick();
        }
    }
    State& Last() { return *Created.back(); }

    std::shared_ptr<CallJournal> Journal;
    std::vector<std::shared_ptr<State>> Created;
};

// Work that waits until the test runs it, so a test can act while a poll is away.
class FakeBackgroundWork final : public IBackgroundWork {
public:
    explicit FakeBackgroundWork(std::shared_ptr<CallJournal> journal)
        : Journal(std::move(journal)) {}
    void Run(std::function<void()> work, std::function<void()> then) override {
        Pending.push_back({std::move(work), std::move(then)});
        Journal->push_back(u"Work queued");
    }
    // Runs the network part of the oldest piece of work, not yet its continuation.
    void RunWork() {
        Pending.front().Work();
        Pending.front().Work = nullptr;
    }
    // Finishes the oldest piece of work: its network part if not yet run, then its
    // continuation on the "UI thread".
    void Finish() {
        Job job = std::move(Pending.front());
        Pending.pop_front();
        if (job.Work) {
            job.Work();
        }
        job.Then();
    }
    struct Job {
        std::function<void()> Work;
        std::function<void()> Then;
    };
    std::shared_ptr<CallJournal> Journal;
    std::deque<Job> Pending;
};

class FakeMenuBinders final : public IMenuBinderFactory {
public:
    struct Binding {
        IMenuEvents* Form = nullptr;
        MenuItem Root;
        bool Attached = false;
        int Refreshes = 0;
    };
    class Binder final : public ITrayMenuBinder {
    public:
        explicit Binder(std::shared_ptr<Binding> binding) : binding_(std::move(binding)) {}
        ~Binder() override { binding_->Attached = false; }
        int32_t Attach(IMenuEvents& form, ITrayIcon& /*icon*/, const MenuItem& root) override {
            binding_->Form = &form;
            binding_->Root = root;
            binding_->Attached = true;
            return 0;
        }
        void Refresh(const MenuItem& root) override {
            binding_->Root = root;
            ++binding_->Refreshes;
        }

    private:
        std::shared_ptr<Binding> binding_;
    };

    std::unique_ptr<ITrayMenuBinder> CreateMenuBinder() override {
        Bindings.push_back(std::make_shared<Binding>());
        return std::make_unique<Binder>(Bindings.back());
    }
    // The user chooses an item of the bound menu.
    void Click(const std::u16string& control, int16_t index) {
        Binding& binding = *Bindings.back();
        if (binding.Attached) {
            binding.Form->MenuClick(control, index);
        }
    }
    std::vector<std::shared_ptr<Binding>> Bindings;
};

// The system's sleep and network events when the test says so, and clocks it sets.
class FakeSystemEvents final : public ISystemEvents {
public:
    class Watching final : public ISystemWatch {
    public:
        explicit Watching(FakeSystemEvents& owner) : owner_(owner) {}
        ~Watching() override { owner_.Sink = nullptr; }

    private:
        FakeSystemEvents& owner_;
    };
    std::unique_ptr<ISystemWatch> Watch(ISystemEventsSink& sink) override {
        Sink = &sink;
        return std::make_unique<Watching>(*this);
    }
    SleepClocks ReadClocks() override { return Clocks; }

    void Suspend() {
        if (Sink) {
            Sink->SystemSuspending();
        }
    }
    void Resume() {
        if (Sink) {
            Sink->SystemResumed();
        }
    }
    void NetworkChange() {
        if (Sink) {
            Sink->NetworkChanged();
        }
    }
    // Time passes, `asleep` of it with the system asleep.
    void Pass(int64_t awakeNanos, int64_t asleepNanos = 0) {
        Clocks.Awake += awakeNanos;
        Clocks.Total += awakeNanos + asleepNanos;
    }

    ISystemEventsSink* Sink = nullptr;
    SleepClocks Clocks{5000000000, 7000000000};
};

class FakeEventLoop final : public IEventLoop {
public:
    void Quit() override { ++Quits; }
    int Quits = 0;
};

// Appends for real, without locking, so tests read the file as a user would; a queued
// failure is raised instead, once.
class FakeFileAppender final : public IFileAppender {
public:
    struct Call {
        std::u16string Path;
        std::vector<uint8_t> Bytes;
        std::chrono::milliseconds LockWait{0};
    };
    void Append(const std::u16string& path, std::span<const uint8_t> bytes,
                const std::u16string& source, std::chrono::milliseconds lockWait) override;
    // Renames for real, replacing the file at `newPath`, unless a failure is queued.
    void Rename(const std::u16string& path, const std::u16string& newPath,
                const std::u16string& source) override;

    std::vector<Call> Calls;
    std::deque<ErrorRecord> Failures;  // the source is filled in from the caller
    std::vector<std::pair<std::u16string, std::u16string>> Renames;
    std::deque<ErrorRecord> RenameFailures;

    // Opens a regular file for real; refuses a link or anything else by what stands at the
    // path, and a path listed in Refusals as listed.
    ReadOpening OpenForReading(const std::u16string& path) override;
    std::map<std::u16string, ReadRefusal> Refusals;
    std::vector<std::u16string> OpenedForReading;
};

// Records what the core asked the shell to open and answers from fields.
class FakeShell final : public IShell {
public:
    struct Call {
        WindowHandle Owner;
        std::u16string Verb;
        std::u16string File;
        std::u16string Parameters;
        std::u16string Directory;
        int32_t Show;
    };
    WindowHandle ActiveWindow() override { return ActiveWindowHandle; }
    int32_t Execute(WindowHandle owner, const std::u16string& verb, const std::u16string& file,
                    const std::u16string& parameters, const std::u16string& directory,
                    int32_t show) override {
        Executed.push_back({owner, verb, file, parameters, directory, show});
        return ExecuteResult;
    }
    ShellExecuteOutcome ExecuteEx(const ShellExecuteInfo& info) override {
        ExecutedEx.push_back(info);
        return ExecuteExOutcome;
    }

    WindowHandle ActiveWindowHandle = 0;
    int32_t ExecuteResult = 42;
    ShellExecuteOutcome ExecuteExOutcome{true, 42};
    std::vector<Call> Executed;
    std::vector<ShellExecuteInfo> ExecutedEx;
};

inline void FakeFileAppender::Append(const std::u16string& path, std::span<const uint8_t> bytes,
                                     const std::u16string& source,
                                     std::chrono::milliseconds lockWait) {
    Calls.push_back({path, {bytes.begin(), bytes.end()}, lockWait});
    if (!Failures.empty()) {
        ErrorRecord failure = Failures.front();
        Failures.pop_front();
        if (failure.Source.empty()) {
            failure.Source = source;
        }
        RaiseError(failure);
    }
    std::ofstream file(Utf16ToUtf8(path), std::ios::binary | std::ios::app);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        RaiseError(kErrPathNotFound, source);
    }
}

inline void FakeFileAppender::Rename(const std::u16string& path, const std::u16string& newPath,
                                     const std::u16string& source) {
    Renames.emplace_back(path, newPath);
    if (!RenameFailures.empty()) {
        ErrorRecord failure = RenameFailures.front();
        RenameFailures.pop_front();
        if (failure.Source.empty()) {
            failure.Source = source;
        }
        RaiseError(failure);
    }
    // Windows' rename keeps a file at the new name; the platform's replaces it.
    std::remove(Utf16ToUtf8(newPath).c_str());
    if (std::rename(Utf16ToUtf8(path).c_str(), Utf16ToUtf8(newPath).c_str()) != 0) {
        RaiseError(kErrFileNotFound, source);
    }
}

namespace fake_files {
class StreamFile final : public IReadableFile {
public:
    explicit StreamFile(std::ifstream stream) : stream_(std::move(stream)) {}
    int64_t Size() override {
        stream_.clear();
        stream_.seekg(0, std::ios::end);
        const std::streamoff end = stream_.tellg();
        return end < 0 ? 0 : static_cast<int64_t>(end);
    }
    size_t ReadAt(int64_t offset, std::span<char> into) override {
        stream_.clear();
        stream_.seekg(static_cast<std::streamoff>(offset));
        stream_.read(into.data(), static_cast<std::streamsize>(into.size()));
        return static_cast<size_t>(stream_.gcount());
    }

private:
    std::ifstream stream_;
};
}  // namespace fake_files

inline ReadOpening FakeFileAppender::OpenForReading(const std::u16string& path) {
    OpenedForReading.push_back(path);
    ReadOpening opening;
    if (const auto listed = Refusals.find(path); listed != Refusals.end()) {
        opening.Refusal = listed->second;
        opening.Error = listed->second == ReadRefusal::Failed ? kErrDeviceIo : 0;
        return opening;
    }
    std::error_code error;
    const std::filesystem::path native(Utf16ToUtf8(path));
    const std::filesystem::file_status status = std::filesystem::symlink_status(native, error);
    if (status.type() == std::filesystem::file_type::not_found || error) {
        opening.Refusal = ReadRefusal::Missing;
    } else if (status.type() == std::filesystem::file_type::symlink) {
        opening.Refusal = ReadRefusal::Link;
    } else if (status.type() != std::filesystem::file_type::regular) {
        opening.Refusal = ReadRefusal::NotRegular;
    } else {
        opening.File =
            std::make_unique<fake_files::StreamFile>(std::ifstream(native, std::ios::binary));
    }
    return opening;
}

// The graph window: what the core opened it with, and the user's doings when the test says.
class FakeGraphWindow final : public IGraphWindow {
public:
    struct Opening {
        std::u16string Title;
        std::vector<std::u16string> Spans;
        int32_t Chosen = 0;
        bool WasOpen = false;
    };
    void Open(const std::u16string& title, const std::vector<std::u16string>& spans, int32_t chosen,
              GraphWindowEvents events) override {
        Openings.push_back({title, spans, chosen, open_});
        if (!open_) {
            Events = std::move(events);
            open_ = true;
        }
    }
    bool IsOpen() const override { return open_; }
    void Invalidate() override {
        if (open_) {
            ++Invalidations;
        }
    }
    void Close() override {
        open_ = false;
        ++Closes;
    }
    // The user closes the window (Escape or its close button).
    void UserCloses() {
        open_ = false;
        if (Events.Closed) {
            Events.Closed();
        }
    }
    GraphScene Paint(int32_t width = 640, int32_t height = 400) {
        return Events.Scene(GraphCanvas{width, height});
    }

    std::vector<Opening> Openings;
    GraphWindowEvents Events;
    int Invalidations = 0;
    int Closes = 0;

private:
    bool open_ = false;
};

// A start-at-login list in memory, in the syntax the test picks.
class FakeLoginStart final : public ILoginStart {
public:
    CommandSyntax Syntax() const override { return Kind; }
    std::u16string ProgramPath() const override { return Program; }
    std::vector<LoginEntry> Entries() const override {
        std::vector<LoginEntry> entries;
        for (const auto& [name, line] : Stored) {
            entries.push_back({name, line});
        }
        return entries;
    }
    std::u16string Write(const std::u16string& name, const std::u16string& commandLine,
                         const std::u16string& title) override {
        if (!WriteFailure.empty()) {
            return WriteFailure;
        }
        Stored[name] = commandLine;
        Titles[name] = title;
        return {};
    }
    std::u16string Remove(const std::u16string& name) override {
        if (!RemoveFailure.empty()) {
            return RemoveFailure;
        }
        Stored.erase(name);
        return {};
    }

    CommandSyntax Kind = CommandSyntax::DesktopEntry;
    std::u16string Program = u"/opt/tw/tarnwell-watch";
    std::map<std::u16string, std::u16string> Stored;
    std::map<std::u16string, std::u16string> Titles;
    std::u16string WriteFailure;
    std::u16string RemoveFailure;
};

// The question for a host, answered from a script; each question records what it showed.
class FakeHostQuestion final : public IHostQuestion {
public:
    std::optional<HostAnswer> Ask(const HostAnswer& shown) override {
        Shown.push_back(shown);
        if (Answers.empty()) {
            return std::nullopt;
        }
        std::optional<HostAnswer> answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::deque<std::optional<HostAnswer>> Answers;  // nullopt: cancelled
    std::vector<HostAnswer> Shown;
};

// Every fake, installed as the platform for one test.
struct FakePlatform {
    std::shared_ptr<FakeMessageBox> MessageBox = std::make_shared<FakeMessageBox>();
    std::shared_ptr<FakeAppServices> AppServices = std::make_shared<FakeAppServices>();
    std::shared_ptr<FakeSockets> Sockets = std::make_shared<FakeSockets>();
    std::shared_ptr<FakeIcmp> Icmp = std::make_shared<FakeIcmp>();
    std::shared_ptr<FakeClock> Clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeWindowing> Windowing = std::make_shared<FakeWindowing>();
    std::shared_ptr<CallJournal> Journal = std::make_shared<CallJournal>();
    std::shared_ptr<FakeTrayIcon> TrayIcon = std::make_shared<FakeTrayIcon>(Journal);
    std::shared_ptr<FakeTimers> Timers = std::make_shared<FakeTimers>(Journal);
    std::shared_ptr<FakeBackgroundWork> BackgroundWork =
        std::make_shared<FakeBackgroundWork>(Journal);
    std::shared_ptr<FakeMenuBinders> MenuBinders = std::make_shared<FakeMenuBinders>();
    std::shared_ptr<FakeEventLoop> EventLoop = std::make_shared<FakeEventLoop>();
    std::shared_ptr<FakeFileAppender> Files = std::make_shared<FakeFileAppender>();
    std::shared_ptr<FakeShell> Shell = std::make_shared<FakeShell>();
    std::shared_ptr<FakeSystemEvents> SystemEvents = std::make_shared<FakeSystemEvents>();
    std::shared_ptr<FakeGraphWindow> Graph = std::make_shared<FakeGraphWindow>();
    // Cancelled unless a test scripts its answers.
    std::shared_ptr<FakeHostQuestion> HostQuestion = std::make_shared<FakeHostQuestion>();

    PlatformPorts Ports() const {
        PlatformPorts ports;
        ports.MessageBox = MessageBox;
        ports.AppServices = AppServices;
        ports.Sockets = Sockets;
        ports.Icmp = Icmp;
        ports.Clock = Clock;
        ports.Windowing = Windowing;
        ports.TrayIcon = TrayIcon;
        ports.Timers = Timers;
        ports.BackgroundWork = BackgroundWork;
        ports.MenuBinders = MenuBinders;
        ports.EventLoop = EventLoop;
        ports.Files = Files;
        ports.Shell = Shell;
        ports.SystemEvents = SystemEvents;
        ports.Graph = Graph;
        ports.HostQuestion = HostQuestion;
        return ports;
    }
};

// An IPv4 address in network byte order from its four parts.
uint32_t Ipv4(int a, int b, int c, int d);
// An IPv6 address from its eight 16-bit groups (fewer leave the rest zero).
Ipv6Address Ipv6(std::initializer_list<uint16_t> groups, uint32_t scope = 0);

}  // namespace tw::test
