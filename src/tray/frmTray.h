#pragma once
// The tray form: the program's only window, never shown. It owns the tray icon, the
// poll timer, the context menu and the receiver of the ping object's change events.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "log/csHistory.h"
#include "ping/CPing.h"
#include "ping/IPingEvents.h"
#include "platform/Clock.h"
#include "platform/MenuBinder.h"
#include "platform/Timer.h"
#include "platform/TrayIcon.h"
#include "platform/Windowing.h"
#include "tray/HistoryGraph.h"
#include "tray/LinkQuality.h"
#include "tray/PollSchedule.h"
#include "tray/Settings.h"

namespace tw {

struct ChangeTexts;
class StartAtLogin;

class frmTray final : public IPingEvents,
                      public IMenuEvents,
                      public std::enable_shared_from_this<frmTray> {
public:
    // The form with its controls: the tray icon and the disabled poll timer. It reaches the
    // ping object through `ping` only, and releases it when it unloads.
    frmTray(std::shared_ptr<CPing>& ping, Settings settings);
    frmTray(const frmTray&) = delete;
    frmTray& operator=(const frmTray&) = delete;
    ~frmTray() override;

    void Form_Load();
    // One poll: the network part runs off the UI thread and the rest follows when its
    // result is back.
    void tmrPing_Timer();
    void Form_Unload(int16_t& Cancel);

    void IPingEvents_ComputerGoesOnline(CPing& Caller);
    void IPingEvents_ComputerGoesOffline(CPing& Caller);
    void mnuContext_Click(int16_t Index);
    void mnuHelp_Click(int16_t Index);

    WindowHandle hWnd() const { return window_; }
    void hWnd(WindowHandle window) { window_ = window; }

private:
    void ComputerGoesOnline(CPing& Caller) override { IPingEvents_ComputerGoesOnline(Caller); }
    void ComputerGoesOffline(CPing& Caller) override { IPingEvents_ComputerGoesOffline(Caller); }
    void MenuClick(const std::u16string& control, int16_t index) override;

    // The part of a poll after its network part, on the UI thread.
    void tmrPing_PollDone(const PollResult& result);
    // A change event's log line now, and its popup for the end of the poll.
    void ReportChange(const ChangeTexts& change);
    void ShowChangeBalloon(bool degraded);
    const PictureRef& StateIcon(int32_t iconIndex) const;
    // Takes the poll into the quality windows and reports a change between answering well
    // and answering degraded. true when the host answers degraded.
    bool ApplyQuality(const CPing& ping, int32_t state);
    // With /History: the poll's line in the history file, and in the graph's samples.
    void RecordPoll(const CPing& ping, int32_t state);
    // The tooltip's text: the address, the status and, with /Stats, the loss line.
    std::u16string TipText(const std::u16string& address, const std::u16string& status);
    // The tooltip's two lines, and the same in the menu where the area shows no tooltips.
    void ShowStatus(const std::u16string& address, const std::u16string& status);
    void StatusInMenu();
    // With /History and a window to show it in: the graph, and its item in the menu.
    void SetUpGraph();
    // Where the platform keeps a start-at-login list: the menu's item, and its command.
    void SetUpLoginStart();
    void mnuLoginStart_Toggle();

    CPing& RequirePing() const;

    std::shared_ptr<CPing>& ping_;
    const Settings settings_;
    const QualityThresholds thresholds_;
    std::shared_ptr<ITrayIcon> bcnTray;
    // Made before tmrPing, which it holds off and starts early.
    std::unique_ptr<PollSchedule> schedule_;
    std::unique_ptr<ITimer> tmrPing;
    std::array<PictureRef, 3> mIcons;
    // With /Stats or a threshold of the degraded state; the amber light only with a
    // threshold.
    std::optional<LinkQuality> quality_;
    PictureRef amberIcon_;
    // The loss line as last made: most polls leave its figures as they were.
    std::optional<LossSummary> lossShown_;
    std::u16string lossLine_;
    std::unique_ptr<csHistory> history_;
    // Whether the present degraded spell has been announced (by its event or the first
    // poll's line).
    bool degradedAnnounced_ = false;
    // Since the first silent poll of an outage, until the host answers.
    std::optional<ZonedTime> outageSince_;
    // The change of the poll under way whose popup shows when the poll ends, and the
    // outage it carries.
    const ChangeTexts* balloon_ = nullptr;
    std::u16string outageLine_;
    std::u16string mTipSeparator;
    std::u16string mStatusAddress;
    std::u16string mStatus;
    std::unique_ptr<ITrayMenuBinder> mMenuBinder;
    MenuItem menu_;
    std::unique_ptr<HistoryGraph> graph_;
    std::unique_ptr<StartAtLogin> loginStart_;
    bool sFirstPollDone = false;
    bool sAddressLogged = false;
    bool unloaded_ = false;
    WindowHandle window_ = 0;
};

// Creates the form for the ping object `ping` holds and the settings of the run, gives it
// its window and runs Form_Load. Unloading the form (through
// tsUnloadForm with its window) runs Form_Unload, drops the form and ends the event loop.
void LoadfrmTray(std::shared_ptr<CPing>& ping, const Settings& settings);

// The loaded form, or nullptr.
std::shared_ptr<frmTray> LoadedfrmTray();

// Drops the loaded form without unloading it (for tests).
void ResetTrayForm();

}  // namespace tw
