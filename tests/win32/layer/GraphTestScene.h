#pragma once
// The scene the graph window's tests paint, in pixels of the plot: an outage band in red,
// a degraded band in amber, a round-trip line and labels at each alignment, one in
// Russian. Shared by the layer test and the program that shows it for a screenshot.

#include <string>
#include <vector>

#include "platform/GraphWindow.h"

namespace tw::win32::graphtest {

inline constexpr GraphColor kBackground = 0xFFFFFF;
inline constexpr GraphColor kRed = 0xE02525;
inline constexpr GraphColor kAmber = 0xF0A020;
inline constexpr GraphColor kLineColor = 0x1F4FBF;
inline constexpr GraphColor kLabelColor = 0x202020;

inline constexpr GraphRect kRedRect{20, 20, 120, 80, kRed};
inline constexpr GraphRect kAmberRect{140, 20, 240, 80, kAmber};

// A line that turns a corner: right along y = 120, then down to (240, 160).
inline const std::vector<GraphPoint> kLinePoints{{20, 120}, {240, 120}, {240, 160}};
// A lone sample between two gaps: a run of one point.
inline constexpr GraphPoint kLonePoint{300, 140};

inline constexpr int kLabelTop = 180;
inline constexpr int kLeftAnchor = 20;
inline constexpr int kCenterAnchor = 300;
inline constexpr int kRightAnchor = 460;

inline const std::u16string kTitle = u"Tarnwell: история 10.203.1.2";
inline const std::vector<std::u16string> kSpans{u"1 час", u"24 часа", u"7 дней"};

inline GraphScene FixedScene() {
    GraphScene scene;
    scene.Background = kBackground;
    scene.Rects = {kRedRect, kAmberRect};
    scene.Lines = {{kLinePoints, kLineColor}, {{kLonePoint}, kLineColor}};
    scene.Labels = {{u"Потери: 5%", kLeftAnchor, kLabelTop, GraphAlign::Left, kLabelColor},
                    {u"Задержка, мс", kCenterAnchor, kLabelTop, GraphAlign::Center, kLabelColor},
                    {u"24 ч", kRightAnchor, kLabelTop, GraphAlign::Right, kLabelColor}};
    return scene;
}

}  // namespace tw::win32::graphtest
