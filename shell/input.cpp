/*
 * Turns window messages into changes of the shared demoState and reads parts of it back.
 * windowProc writes the flags, buttons and wheel; quitRequested and takeEscapePress report on
 * them, the latter clearing its flag. A middle click formats the current inputs through
 * captureBlock and formatCaptureValue and adds the text to what earlier clicks left.
 */
#include "shell/input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/demo_state.h"
#include "shell/player.h"
#include "shell/window.h"

namespace {
constexpr float kWheelUnit = 1.0f / 600.0f;   // one notch (120 units) adds 0.2
constexpr int kSignificantDigits = 6;

// Drops trailing zeros of the digits after the point, keeping the point itself.
std::string trimFraction(std::string digits)
{
    const auto point = digits.find('.');
    if (point == std::string::npos) return digits + ".";
    // The search stops at the point at the latest, so zeros before it survive: "100.000" becomes
    // "100.".
    const auto last = digits.find_last_not_of('0');
    digits.erase(last + 1);
    return digits;
}

void appendCapture()
{
    demoState.captureText += captureBlock(demoState.inputs);
}
}

std::string formatCaptureValue(double value)
{
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    char buffer[64];
    // The decimal exponent after rounding to 6 significant digits decides the notation.
    std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1, value);
    // Finite values always print an 'e' here; "inf" or "nan" would leave this pointer null, hence
    // the early return.
    const char* exponentMark = std::strchr(buffer, 'e');
    const int exponent = std::atoi(exponentMark + 1);
    // Rounding first matters at the upper edge: 999999.7 prints as 1.00000e+06, so its exponent is
    // 6 and the result is "1.e+006".
    if (exponent >= -1 && exponent < kSignificantDigits) {
        std::snprintf(buffer, sizeof buffer, "%.*f", kSignificantDigits - 1 - exponent, value);
        return trimFraction(buffer);
    }
    // Copied out before the next snprintf overwrites buffer.
    const std::string mantissa = trimFraction(std::string(static_cast<const char*>(buffer), exponentMark));
    std::snprintf(buffer, sizeof buffer, "e%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return mantissa + buffer;
}

std::string captureBlock(const FrameInputs& inputs)
{
    return "Cam :" + formatCaptureValue(inputs.camX) + "," + formatCaptureValue(inputs.camY) + "," +
           formatCaptureValue(inputs.camZ) + "  \n" + "Pnt :" + formatCaptureValue(inputs.pointX) + "," +
           formatCaptureValue(inputs.pointY) + "," + formatCaptureValue(inputs.pointZ) + "  \n \n";
}

bool quitRequested() { return demoState.quitPosted; }

bool takeEscapePress()
{
    // The flag holds no count, so several presses between two calls give a single true.
    const bool pressed = demoState.escapePressed;
    demoState.escapePressed = false;
    return pressed;
}

void windowProc(const WindowMessage& message)
{
    switch (message.kind) {
    case MessageKind::Activate: demoState.windowActive = !message.minimised; break;
    case MessageKind::Close: demoState.quitPosted = true; break;
    case MessageKind::KeyDown:
        // The mask keeps the index within 0..255; KeyUp must use the same one to clear the same
        // entry.
        demoState.keys[message.key & 0xFF] = true;
        if (message.key == kVirtualKeyEscape) demoState.escapePressed = true;
        if (message.repeat) playerKeyRepeat(demoState, message.key);
        else playerKeyDown(demoState, message.key);
        break;
    case MessageKind::KeyUp: demoState.keys[message.key & 0xFF] = false; break;
    case MessageKind::Size: resizeView(message.width, message.height); break;
    case MessageKind::LeftDown: demoState.leftButton = true; break;
    case MessageKind::LeftUp: demoState.leftButton = false; break;
    case MessageKind::RightDown: demoState.rightButton = true; break;
    case MessageKind::RightUp: demoState.rightButton = false; break;
    case MessageKind::MiddleDown: appendCapture(); break;
    // Deltas add up without a clamp, and part of a notch counts in proportion: 60 units add 0.1.
    case MessageKind::Wheel: demoState.wheel += static_cast<float>(message.wheelDelta) * kWheelUnit; break;
    case MessageKind::PointerEnter: case MessageKind::None: break;
    }
}
