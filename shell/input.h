// The demo window's message handling: records keys (Windows virtual-key
// codes), buttons, wheel and activation in demoState, keeps the view in step
// with the window size, turns a close request into the end of the message loop,
// and appends the camera-capture text on a middle click. The player's keys
// (Space, Left, Right, Page Up, Page Down, Home, T; shell/player.h) act as well
// as being recorded.
//  - windowProc: handles one window message.
//  - quitRequested: true once a close request arrived (the loop then ends).
//  - takeEscapePress: true once for every Escape key-down since the last call,
//    so that a press released before the loop looks (a short tap during a
//    slow frame) still counts.
//  - formatCaptureValue: 6 significant digits; fixed notation for
//    0.1 <= |v| < 1e6 (and 0), otherwise exponential with a sign and three
//    exponent digits; trailing zeros dropped, the point kept: 1.0 -> "1.",
//    0.05 -> "5.e-002", -1234567 -> "-1.23457e+006".
//  - captureBlock: the two lines and the empty line one middle click appends.
#pragma once
#include <string>

#include "platform/window_system.h"

struct FrameInputs;

void windowProc(const WindowMessage& message);
bool quitRequested();
bool takeEscapePress();
std::string formatCaptureValue(double value);
std::string captureBlock(const FrameInputs& inputs);
