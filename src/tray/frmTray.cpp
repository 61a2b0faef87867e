#include "tray/frmTray.h"

#include <chrono>
#include <string>
#include <utility>

#include "log/csLog.h"
#include "log/modLogging.h"
#include "platform/Platform.h"
#include "platform/SupportLibrary.h"
#include "platform/Utf.h"
#include "tray/History.h"
#include "tray/OutageText.h"
#include "tray/StartAtLogin.h"
#include "tray/TrayMenu.h"

namespace tw {

// What a change event writes and shows, and the flags that switch each off.
struct ChangeTexts {
    const char16_t* LogLine;
    const char16_t* BalloonTitle;
    BalloonIcon Kind;
    bool Settings::*NoLog;
    bool Settings::*NoBalloon;
};

namespace {

constexpr char16_t kSource[] = u"frmTray";
constexpr int32_t kErrObjectNotSet = 91;

constexpr char16_t kDedication[] = u"Посвящается всем, кто ночью ждёт, когда сервер снова ответит.";

std::shared_ptr<frmTray> gLoadedfrmTray;

constexpr ChangeTexts kOffline{u"Пингуемый хост не доступен.", u"Пингуемый хост не доступен",
                               kBalloonWarning, &Settings::NoOfflineLog, &Settings::NoOffline};
constexpr ChangeTexts kOnline{u"Пингуемый хост снова на связи.", u"Пингуемый хост снова на связи",
                              kBalloonInfo, &Settings::NoOnlineLog, &Settings::NoOnline};
constexpr ChangeTexts kDegraded{u"Пингуемый хост отвечает с задержкой или потерями.",
                                u"Пингуемый хост отвечает с задержкой или потерями",
                                kBalloonDegraded, &Settings::NoSlowLog, &Settings::NoSlow};
constexpr ChangeTexts kNormalAgain{u"Пингуемый хост снова отвечает нормально.",
                                   u"Пингуемый хост снова отвечает нормально", kBalloonInfo,
                                   &Settings::NoSlowLog, &Settings::NoSlow};

ZonedTime ClockNow() {
    return RequirePort(Platform().Clock).ZonedNow();
}

// The present moment in UTC, and the local clock's offset from it.
GraphNow GraphClock() {
    const int64_t utc = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const SystemTime local = RequirePort(Platform().Clock).LocalNow();
    // The local wall-clock time counted as if it were UTC, so that its distance from the real UTC
    // value is the zone offset. A local 01:02:03.004 adds (1 * 60 + 2) * 60000 + 3 * 1000 + 4 =
    // 3723004 ms to the day's start.
    const int64_t localAsUtc =
        ((DaysFromCivil(local.Year, local.Month, local.Day) * 24 + local.Hour) * 60 +
         local.Minute) *
            60000LL +
        local.Second * 1000LL + local.Milliseconds;
    return {utc, LocalOffsetMinutes(localAsUtc, utc)};
}

void UnloadLoadedForm() {
    // This copy keeps the form alive through Form_Unload and past the reset of the global pointer.
    // A second call finds that pointer empty and does nothing.
    std::shared_ptr<frmTray> form = gLoadedfrmTray;
    if (!form) {
        return;
    }
    int16_t cancel = 0;
    form->Form_Unload(cancel);
    gLoadedfrmTray.reset();
    // With the form gone nothing keeps the program running.
    if (auto loop = Platform().EventLoop) {
        loop->Quit();
    }
}

}  // namespace

void frmTray::ReportChange(const ChangeTexts& change) {
    if (!(settings_.*change.NoLog)) {
        gLog().LogEvent(change.LogLine);
    }
    // Shown once the poll knows the light it ends with; a later change of the same poll
    // takes its place, as its popup would replace this one on screen.
    if (!(settings_.*change.NoBalloon)) {
        balloon_ = &change;
    }
}

void frmTray::ShowChangeBalloon(bool degraded) {
    const ChangeTexts* change = std::exchange(balloon_, nullptr);
    std::u16string outage = std::exchange(outageLine_, std::u16string());
    if (change == nullptr) {
        return;
    }
    // The picture is the light's after the change: back online into a degraded state is
    // amber.
    const int32_t kind = change == &kOnline && degraded ? kBalloonDegraded : change->Kind;
    std::u16string text = u"Адрес: " + RequirePing().GetFormattedAddress();
    if (!outage.empty()) {
        text += u"\r\n";
        text += outage;
    }
    bcnTray->ShowBalloon(text, change->BalloonTitle, kind);
}

frmTray::frmTray(std::shared_ptr<CPing>& ping, Settings settings)
    : ping_(ping),
      settings_(std::move(settings)),
      thresholds_{settings_.Slow, settings_.Loss},
      bcnTray(Platform().TrayIcon),
      schedule_(std::make_unique<PollSchedule>([this] { tmrPing->Enabled(false); },
                                               [this] { tmrPing_Timer(); })),
      tmrPing(RequirePort(Platform().Timers).CreateTimer([this] { tmrPing_Timer(); })),
      menu_(BuildMenuTree(TrayMenuEntries())) {
    RequirePort(bcnTray);
    tmrPing->Enabled(false);
    tmrPing->Interval(30000);
}

frmTray::~frmTray() = default;

CPing& frmTray::RequirePing() const {
    if (!ping_) {
        RaiseError(kErrObjectNotSet, kSource, u"Object variable or With block variable not set");
    }
    return *ping_;
}

void frmTray::Form_Load() {
    bool inIde = false;
    RaiseOnFailure(tsIsInIDE(inIde), kSource);
    if (!inIde) {
        RaiseOnFailure(tsSetWindowResIconAll(window_, u"A_MAIN"), kSource);
    }
    int32_t ignored = 0;
    RaiseOnFailure(tsFixUserControlsContainerWindow(ignored), kSource);
    bool win9x = false;
    RaiseOnFailure(tsIsHostWin9x(win9x), kSource);
    mTipSeparator = win9x ? u" - " : u"\r\n";

    RaiseOnFailure(tsLoadResIconSmall(u"LIGHT_YELLOW", mIcons[kIconUnresolved]), kSource);
    RaiseOnFailure(tsLoadResIconSmall(u"LIGHT_RED", mIcons[kIconSilent]), kSource);
    RaiseOnFailure(tsLoadResIconSmall(u"LIGHT_GREEN", mIcons[kIconAnswering]), kSource);
    if (thresholds_.SlowMs > 0 || thresholds_.LossPercent > 0) {
        RaiseOnFailure(tsLoadResIconSmall(u"LIGHT_AMBER", amberIcon_), kSource);
    }
    if (settings_.Stats || thresholds_.SlowMs > 0 || thresholds_.LossPercent > 0) {
        quality_.emplace(thresholds_);
    }
    if (settings_.History) {
        history_ = std::make_unique<csHistory>(HistoryFileName(gLog().Path(), settings_.Address),
                                               csHistory::BatchPolls(settings_.Interval),
                                               2 * csHistory::kBatchMs);
    }

    CPing& ping = RequirePing();
    ShowStatus(ping.Address(), u"Неизвестно");
    bcnTray->TrayIcon(StateIcon(ping.IconIndex()));
    bcnTray->IconVisible(true);
    // Only an icon in a notification area knows whether that area shows tooltips.
    StatusInMenu();

    tmrPing->Interval(settings_.Interval);
    tmrPing->Enabled(true);

    SetUpGraph();
    SetUpLoginStart();
    mMenuBinder = RequirePort(Platform().MenuBinders).CreateMenuBinder();
    mMenuBinder->Attach(*this, *bcnTray, menu_);

    ping.Callback(shared_from_this());
    schedule_->Watch();

    // The first poll starts now; its result arrives after loading.
    tmrPing_Timer();
}

void frmTray::tmrPing_Timer() {
    tmrPing->Enabled(false);
    PollPlan plan = RequirePing().MakePollPlan();
    // The abandon callback takes its own copy of the plan, which has to happen before the plan is
    // moved into StartPoll below.
    const uint64_t poll = schedule_->PollStarting([plan] { AbandonPoll(plan); });
    // The network part shares only the plan, never the form or the ping object.
    std::weak_ptr<frmTray> self = weak_from_this();
    CPing::StartPoll(std::move(plan), [self, poll](const PollResult& result) {
        std::shared_ptr<frmTray> form = self.lock();
        // The form can outlive its unloading while another shared_ptr holds it, for example the
        // one in MenuClick, so a successful lock is not enough. PollReturned gets the poll's
        // number and can reject a result that is no longer awaited.
        if (form && !form->unloaded_ && form->schedule_->PollReturned(poll)) {
            form->tmrPing_PollDone(result);
        }
    });
}

void frmTray::tmrPing_PollDone(const PollResult& result) {
    CPing& ping = RequirePing();
    balloon_ = nullptr;
    outageLine_.clear();
    // The change events run inside, before icon and tooltip change.
    ping.ApplyPollResult(result);

    const int32_t state = ping.IconIndex();
    const bool degraded = ApplyQuality(ping, state);
    ShowChangeBalloon(degraded);
    // The outage a back-online popup tells of starts at the first silent poll.
    if (state == kIconSilent && !outageSince_) {
        outageSince_ = ClockNow();
    } else if (state == kIconAnswering) {
        outageSince_.reset();
    }
    bcnTray->TrayIcon(degraded ? amberIcon_ : StateIcon(state));
    std::u16string status;
    if (state == kIconAnswering) {
        status = u"RTT: " + DecimalText(ping.RoundTripTime()) + u" ms, TR: " +
                 DecimalText(ping.TriesUsed());
    } else if (state == kIconUnresolved) {
        status = u"Trying to resolve...";
    } else {
        status =
            u"Err: " + DecimalText(ping.ErrorCode()) + u", TR: " + DecimalText(ping.TriesUsed());
    }
    ShowStatus(ping.GetFormattedAddress(), status);

    if (state != kIconUnresolved && !sAddressLogged) {
        gLog().LogEvent(u"Пингуем адрес: " + ping.GetFormattedAddress());
        sAddressLogged = true;
    }
    if (!sFirstPollDone) {
        if (state == kIconAnswering) {
            if (!settings_.NoOnlineLog) {
                gLog().LogEvent(u"Пингуемый хост на связи.");
            }
            if (degraded && !(settings_.*kDegraded.NoLog)) {
                gLog().LogEvent(kDegraded.LogLine);
            }
        } else if (state == kIconUnresolved) {
            gLog().LogEvent(u"Не удаётся разрешить адрес хоста.");
        } else if (!(settings_.*kOffline.NoLog)) {
            gLog().LogEvent(kOffline.LogLine);
        }
    }
    sFirstPollDone = true;
    RecordPoll(ping, state);
    tmrPing->Enabled(true);
    schedule_->PollApplied();
}

void frmTray::RecordPoll(const CPing& ping, int32_t state) {
    if (!history_) {
        return;
    }
    // A poll that could not resolve the address sent no echo.
    const bool answered = state == kIconAnswering;
    const bool resolved = state != kIconUnresolved;
    const std::optional<int32_t> roundTrip =
        answered ? std::optional<int32_t>(ping.RoundTripTime()) : std::nullopt;
    // An answer in 23 ms is stored as round trip 23 with status 0; a silent host has no round trip
    // and the ping's error code; an unresolved address has kHistoryUnresolvedStatus and 0 tries.
    const int32_t status = answered ? 0 : resolved ? ping.ErrorCode() : kHistoryUnresolvedStatus;
    const int32_t tries = resolved ? ping.TriesUsed() : 0;
    history_->Record(roundTrip, status, tries);
    if (graph_ && graph_->TakesPolls()) {
        const GraphNow now = GraphClock();
        // The graph's sample has no empty round trip: a poll without an answer carries 0 and is
        // told apart by its answered flag.
        graph_->PollFinished(
            {now.UtcMs, now.OffsetMinutes, answered, roundTrip.value_or(0), status, tries});
    }
}

bool frmTray::ApplyQuality(const CPing& ping, int32_t state) {
    if (!quality_) {
        return false;
    }
    if (state == kIconAnswering || state == kIconSilent) {
        quality_->Record({state == kIconAnswering, ping.RoundTripTime()});
    }
    const bool answered = state == kIconAnswering;
    const bool degraded = answered && quality_->Degraded();
    // A degraded spell is announced once, when the host is first seen answering degraded,
    // and ends when it is seen answering well: a silent poll (red) or an unresolved one
    // neither starts nor ends it, so a lossy host that flaps is announced once, not at every
    // flap, even though loss can only rise on a silent poll. So every "normal again" follows
    // a "degraded", and on the way back from red both come after the online event. The
    // first poll's state is told by its own line, not by an event.
    if (answered && degraded != degradedAnnounced_) {
        if (sFirstPollDone) {
            ReportChange(degraded ? kDegraded : kNormalAgain);
        }
        degradedAnnounced_ = degraded;
    }
    return degraded;
}

void frmTray::SetUpGraph() {
    if (!history_ || !Platform().Graph) {
        return;
    }
    const std::u16string& path = history_->FileName();
    const CPing& ping = RequirePing();
    // The next poll starts an interval after the previous one ended, which took at most
    // every try's time-out.
    const int64_t longestPoll = int64_t{ping.Timeout()} * ping.Tries();
    GraphSettings settings;
    settings.IntervalMs = int64_t{settings_.Interval} + longestPoll;
    settings.GapMs = 2 * settings.IntervalMs + 5000;
    settings.Thresholds = thresholds_;
    graph_ = std::make_unique<HistoryGraph>(path, OpenHistoryFile, settings, GraphClock,
                                            u"Tarnwell watch — график: " + settings_.Address,
                                            Platform().BackgroundWork);
    ShowGraphInMenu(menu_, true);
}

void frmTray::SetUpLoginStart() {
    if (!Platform().LoginStart) {
        return;
    }
    loginStart_ = std::make_unique<StartAtLogin>(*Platform().LoginStart, settings_.Arguments,
                                                 settings_.Address);
    bool registered = loginStart_->Registered();
    // The question for the host offered it: done once the program runs for that host.
    if (settings_.StartAtLoginAsked && !registered) {
        const std::u16string failure = loginStart_->Set(true);
        if (!failure.empty()) {
            RequirePort(Platform().MessageBox).Show(failure, MessageIcon::Error);
        }
        registered = loginStart_->Registered();
    }
    ShowLoginStartInMenu(menu_, true, registered);
}

void frmTray::mnuLoginStart_Toggle() {
    if (!loginStart_) {
        return;
    }
    const std::u16string failure = loginStart_->Set(!loginStart_->Registered());
    if (!failure.empty()) {
        RequirePort(Platform().MessageBox).Show(failure, MessageIcon::Error);
    }
    // The mark says what the list holds now, whatever the click asked for.
    ShowLoginStartInMenu(menu_, true, loginStart_->Registered());
    if (mMenuBinder) {
        mMenuBinder->Refresh(menu_);
    }
}

std::u16string frmTray::TipText(const std::u16string& address, const std::u16string& status) {
    std::u16string text = address + mTipSeparator + status;
    if (settings_.Stats && quality_) {
        const LossSummary loss = quality_->Loss();
        if (loss != lossShown_) {
            lossLine_ = LossLine(loss);
            lossShown_ = loss;
        }
        text += mTipSeparator;
        text += lossLine_;
    }
    return text;
}

void frmTray::ShowStatus(const std::u16string& address, const std::u16string& status) {
    bcnTray->TipText(TipText(address, status));
    // Kept so that StatusInMenu can be repeated without new texts, as Form_Load does once the icon
    // is visible.
    mStatusAddress = address;
    mStatus = status;
    StatusInMenu();
}

void frmTray::StatusInMenu() {
    // Where the area shows no tooltip the menu is the only place the status can be read.
    if (ShowStatusInMenu(menu_, !bcnTray->ShowsTooltips(), mStatusAddress, mStatus,
                         settings_.Stats && quality_ ? std::u16string_view(lossLine_) : u"") &&
        mMenuBinder) {
        mMenuBinder->Refresh(menu_);
    }
}

const PictureRef& frmTray::StateIcon(int32_t iconIndex) const {
    // The index comes from the ping object and must be 0 to 2, the slots filled in Form_Load. The
    // negative test precedes the cast, which would turn -1 into a huge index.
    if (iconIndex < 0 || iconIndex >= static_cast<int32_t>(mIcons.size())) {
        RaiseError(kErrSubscriptOutOfRange, kSource);
    }
    return mIcons[static_cast<size_t>(iconIndex)];
}

void frmTray::Form_Unload(int16_t& /*Cancel*/) {
    // From here on a poll still on its way is dropped when it arrives.
    unloaded_ = true;
    mMenuBinder.reset();
    if (graph_) {
        graph_->Close();
    }
    tmrPing->Enabled(false);
    schedule_->Stop();
    bcnTray->IconVisible(false);
    ping_.reset();
    if (history_) {
        history_->FlushBeforeExit();
        history_.reset();
    }
    gLog().Dump(false, true);
}

void frmTray::IPingEvents_ComputerGoesOffline(CPing& /*Caller*/) {
    ReportChange(kOffline);
}

void frmTray::IPingEvents_ComputerGoesOnline(CPing& /*Caller*/) {
    // What the outage's popup said, for the popup that takes its place on screen and in the
    // desktop's history.
    if (outageSince_) {
        outageLine_ = OutageLine(*outageSince_, ClockNow());
    }
    ReportChange(kOnline);
}

void frmTray::MenuClick(const std::u16string& control, int16_t index) {
    // Exit unloads the form from inside this call; it lives until the call is over.
    const std::shared_ptr<frmTray> self = shared_from_this();
    // Clicks on other controls, such as the status items, are ignored.
    if (control == kMnuContext) {
        mnuContext_Click(index);
    } else if (control == kMnuHelp) {
        mnuHelp_Click(index);
    }
}

void frmTray::mnuContext_Click(int16_t Index) {
    switch (Index) {
        case kMnuContextOpenLog: gLog().OpenInApp(); break;
        case kMnuContextOpenLogsFolder: OpenLogsFolder(); break;
        case kMnuContextGraph:
            if (graph_) {
                history_->Flush();  // the graph reads the file
                graph_->Open(RequirePort(Platform().Graph));
            }
            break;
        case kMnuContextLoginStart: mnuLoginStart_Toggle(); break;
        case kMnuContextExit: RaiseOnFailure(tsUnloadForm(window_), kSource); break;
        default: break;  // 21 opens its submenu; the rest carry no command
    }
}

void frmTray::mnuHelp_Click(int16_t Index) {
    if (Index == kMnuHelpContents) {
        ApplicationInfo app = RequirePort(Platform().AppServices).Application();
        std::u16string path;
        RaiseOnFailure(tsBuildFileName(app.Path, u"ReadMe.TXT", path), kSource);
        const int32_t opened =
            RequirePort(Platform().Shell).Execute(window_, u"open", path, u"", u"", kSwShowDefault);
        // Execute follows the ShellExecute convention: a value above 32 means the file was opened,
        // while 2, for example, means it was not found.
        if (opened <= 32) {
            RequirePort(Platform().MessageBox)
                .Show(u"Не удаётся открыть файл ReadMe.TXT", MessageIcon::Error);
        }
    } else if (Index == kMnuHelpAbout) {
        IAppServices& services = RequirePort(Platform().AppServices);
        ApplicationInfo app = services.Application();
        std::u16string description;
        RaiseOnFailure(tsLoadResTextA(u"DESCRIPTION", u"TEXT_DATABLOCK", description), kSource);
        services.ShowAbout(window_, app, description, nullptr, kDedication);
    }
}

void LoadfrmTray(std::shared_ptr<CPing>& ping, const Settings& settings) {
    auto form = std::make_shared<frmTray>(ping, settings);
    form->hWnd(RequirePort(Platform().Windowing).RegisterForm(UnloadLoadedForm));
    gLoadedfrmTray = form;
    try {
        form->Form_Load();
    } catch (...) {
        // A form whose load failed is not loaded.
        gLoadedfrmTray.reset();
        throw;
    }
}

std::shared_ptr<frmTray> LoadedfrmTray() {
    return gLoadedfrmTray;
}

void ResetTrayForm() {
    gLoadedfrmTray.reset();
}

}  // namespace tw
