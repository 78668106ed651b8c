#pragma once

#include "data/http/endpoints.h"
#include "state/dashboard_state.h"

#include <QString>
#include <optional>
#include <vector>

// What the setup guide shows, as pure functions of the phase and the step index, so the
// screen only lays it out.
namespace veyra::setup {

inline constexpr int lastClientStep = 4; // the index is kept within 0..4
inline constexpr int signInStep = 5;
inline constexpr int stepCount = 6;

QString stepTitle(int index);

// The four APIs of the "enable the APIs" step.
struct Api {
    QString name;
    QString purpose;
    QString icon;    // icon name
    QString service; // completes the console path "/apis/library/"
};
std::vector<Api> apis();

// The step shown: the index while a client file is still needed, else the sign-in step.
int shownStep(Phase phase, int index);
int clampIndex(int index);
// Rail items react only while a client file is needed, and never the sign-in item.
bool railClickable(Phase phase, int item);

enum class Marker { done, current, later };
Marker marker(int item, int shown);
double progress(int shown); // shown ÷ 5

// The bottom bar, only while a client file is needed.
struct Footer {
    bool back = false;
    QString position;               // "Step i of 5"
    std::optional<QString> forward; // "Let's start" / "Next"; none on the client-file step
};
std::optional<Footer> footer(Phase phase, int index);

// A paragraph with parts marked "‹…›", which show as chips without the marks.
struct LinePart {
    QString text;
    bool chip = false;
};
std::vector<LinePart> lineParts(const QString& text);
// Headers draw no chips: the marks become plain double quotes.
QString unmarked(const QString& text);

// Console pages under the configured Cloud Console address.
QString consoleUrl(const Endpoints& endpoints, const QString& path);

} // namespace veyra::setup
