// The desktop's display mode shared between shows through a record on the X
// root window: the screen's CRTC and its mode before the first show switched
// it, then one line per show holding it (process id, process start time, host).
#include "platform/desktop_mode.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr const char* kRecordName = "TOLMIRE_DESKTOP_MODE";
constexpr long kLongestRecord = 16384;   // in 32-bit units, as X counts property lengths

struct Holder {
    long pid = 0;
    unsigned long long started = 0;   // clock ticks after boot
    std::string host;
};

struct ModeRecord {
    RRCrtc crtc = 0;
    RRMode mode = 0;   // the desktop's mode before the first show switched it
    std::vector<Holder> holders;
};

bool holding = false;   // this process is one of the record's holders

// When the process started (field 22 of /proc/PID/stat); 0 when it does not run here.
unsigned long long processStart(long pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const size_t nameEnd = stat.rfind(')');   // the command name may hold spaces and brackets
    if (nameEnd == std::string::npos || nameEnd + 2 > stat.size()) return 0;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string skipped;
    for (int field = 3; field < 22; ++field) fields >> skipped;
    unsigned long long started = 0;
    fields >> started;
    return started;
}

std::string hostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "-";
    for (char* c = name; *c; ++c)
        if (*c == ' ' || *c == '\n') *c = '_';
    return name;
}

Holder thisProcess() { return {static_cast<long>(getpid()), processStart(getpid()), hostName()}; }

bool sameHolder(const Holder& a, const Holder& b) { return a.pid == b.pid && a.started == b.started && a.host == b.host; }

// A holder on another host cannot be looked at: it counts as running.
bool stillRunning(const Holder& holder)
{
    if (holder.host != hostName()) return true;
    return holder.started != 0 && processStart(holder.pid) == holder.started;
}

bool parseRecord(const std::string& text, ModeRecord& record)
{
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line)) return false;
    std::istringstream first(line);
    if (!(first >> record.crtc >> record.mode) || record.crtc == 0 || record.mode == 0) return false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        Holder holder;
        if (fields >> holder.pid >> holder.started >> holder.host) record.holders.push_back(holder);
    }
    return true;
}

std::string formatRecord(const ModeRecord& record)
{
    std::string text = std::to_string(record.crtc) + " " + std::to_string(record.mode) + "\n";
    for (const Holder& holder : record.holders)
        text += std::to_string(holder.pid) + " " + std::to_string(holder.started) + " " + holder.host + "\n";
    return text;
}

void forgetEnded(ModeRecord& record)
{
    std::vector<Holder> running;
    for (const Holder& holder : record.holders)
        if (stillRunning(holder)) running.push_back(holder);
    record.holders = running;
}

int ignoreXError(Display*, XErrorEvent*) { return 0; }

// A connection of its own with the server grabbed, so that no other show reads
// or writes the record in between. X errors (a mode or CRTC gone) are ignored
// while it is open, instead of ending the process.
struct GrabbedDisplay {
    Display* display = nullptr;
    Window root = 0;
    Atom record = 0;
    XRRScreenResources* resources = nullptr;
    int (*previousHandler)(Display*, XErrorEvent*) = nullptr;

    GrabbedDisplay()
    {
        display = XOpenDisplay(nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (display == nullptr) return;
        if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
            (major == 1 && minor < 2)) {
            XCloseDisplay(display);
            display = nullptr;
            return;
        }
        previousHandler = XSetErrorHandler(ignoreXError);
        root = DefaultRootWindow(display);
        record = XInternAtom(display, kRecordName, False);
        XGrabServer(display);
        resources = XRRGetScreenResourcesCurrent(display, root);
    }
    ~GrabbedDisplay()
    {
        if (display == nullptr) return;
        if (resources) XRRFreeScreenResources(resources);
        XUngrabServer(display);
        XSync(display, False);
        XSetErrorHandler(previousHandler);
        XCloseDisplay(display);
    }
    GrabbedDisplay(const GrabbedDisplay&) = delete;
    GrabbedDisplay& operator=(const GrabbedDisplay&) = delete;
    bool usable() const { return display != nullptr && resources != nullptr; }
};

bool readRecord(const GrabbedDisplay& x, ModeRecord& record)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.display, x.root, x.record, 0, kLongestRecord, False, XA_STRING, &type, &format, &count,
                           &after, &data) != Success)
        return false;
    const bool read = data != nullptr && type == XA_STRING && format == 8 &&
                      parseRecord(std::string(reinterpret_cast<char*>(data), count), record);
    if (data) XFree(data);
    return read;
}

void writeRecord(const GrabbedDisplay& x, const ModeRecord& record)
{
    const std::string text = formatRecord(record);
    XChangeProperty(x.display, x.root, x.record, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

// The mode a CRTC shows (0 when it shows none or is gone).
RRMode crtcMode(const GrabbedDisplay& x, RRCrtc crtc)
{
    XRRCrtcInfo* info = XRRGetCrtcInfo(x.display, x.resources, crtc);
    const RRMode mode = info ? info->mode : 0;
    if (info) XRRFreeCrtcInfo(info);
    return mode;
}

// The CRTC that shows the screen whose top-left corner is at (x, y); 0 when none does.
RRCrtc crtcAt(const GrabbedDisplay& x, int left, int top)
{
    for (int i = 0; i < x.resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(x.display, x.resources, x.resources->crtcs[i]);
        const bool found = info && info->mode != 0 && info->x == left && info->y == top;
        if (info) XRRFreeCrtcInfo(info);
        if (found) return x.resources->crtcs[i];
    }
    return 0;
}

bool modeSize(const GrabbedDisplay& x, RRMode mode, Rotation rotation, int& width, int& height)
{
    for (int i = 0; i < x.resources->nmode; ++i) {
        const XRRModeInfo& info = x.resources->modes[i];
        if (info.id != mode) continue;
        const bool turned = (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
        width = static_cast<int>(turned ? info.height : info.width);
        height = static_cast<int>(turned ? info.width : info.height);
        return true;
    }
    return false;
}

struct ScreenSize {
    int width = 0, height = 0;
};

// The screen that holds every CRTC's picture, with this CRTC at width x height.
ScreenSize screenAround(const GrabbedDisplay& x, RRCrtc crtc, int width, int height)
{
    ScreenSize size;
    for (int i = 0; i < x.resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(x.display, x.resources, x.resources->crtcs[i]);
        if (info && info->mode != 0) {
            const bool ours = x.resources->crtcs[i] == crtc;
            size.width = std::max(size.width, info->x + static_cast<int>(ours ? width : info->width));
            size.height = std::max(size.height, info->y + static_cast<int>(ours ? height : info->height));
        }
        if (info) XRRFreeCrtcInfo(info);
    }
    return size;
}

bool operator!=(const ScreenSize& a, const ScreenSize& b) { return a.width != b.width || a.height != b.height; }

// Resizes the screen, keeping the pixels per millimetre it had at `original`.
void resizeScreen(const GrabbedDisplay& x, const ScreenSize& original, const ScreenSize& to)
{
    const int screen = DefaultScreen(x.display);
    const int widthMm = std::max(1, DisplayWidthMM(x.display, screen) * to.width / std::max(1, original.width));
    const int heightMm = std::max(1, DisplayHeightMM(x.display, screen) * to.height / std::max(1, original.height));
    XRRSetScreenSize(x.display, x.root, to.width, to.height, widthMm, heightMm);
}

// Puts the mode on the CRTC, where it is at, turned as it is, on the same
// outputs, and fits the screen to the CRTCs' pictures (a larger screen first,
// so that the mode fits while it is set; a smaller one after).
void showMode(const GrabbedDisplay& x, RRCrtc crtc, RRMode mode)
{
    XRRCrtcInfo* info = mode != 0 ? XRRGetCrtcInfo(x.display, x.resources, crtc) : nullptr;
    int width = 0, height = 0;
    if (info && info->mode != 0 && info->mode != mode && modeSize(x, mode, info->rotation, width, height)) {
        Window root = 0;
        int left = 0, top = 0;
        unsigned int rootWidth = 0, rootHeight = 0, border = 0, depth = 0;
        XGetGeometry(x.display, x.root, &root, &left, &top, &rootWidth, &rootHeight, &border, &depth);
        const ScreenSize now{static_cast<int>(rootWidth), static_cast<int>(rootHeight)};
        const ScreenSize after = screenAround(x, crtc, width, height);
        const ScreenSize meanwhile{std::max(now.width, after.width), std::max(now.height, after.height)};
        if (meanwhile != now) resizeScreen(x, now, meanwhile);
        XRRSetCrtcConfig(x.display, x.resources, crtc, CurrentTime, info->x, info->y, mode, info->rotation,
                         info->outputs, info->noutput);
        if (after != meanwhile) resizeScreen(x, now, after);
    }
    if (info) XRRFreeCrtcInfo(info);
}

RRMode shownMode()
{
    GrabbedDisplay x;
    ModeRecord record;
    return x.usable() && readRecord(x, record) ? crtcMode(x, record.crtc) : 0;
}
}

void holdDesktopMode(int left, int top)
{
    if (holding) return;
    GrabbedDisplay x;
    if (!x.usable()) return;
    const RRCrtc crtc = crtcAt(x, left, top);
    if (crtc == 0) return;
    ModeRecord record;
    const bool recorded = readRecord(x, record);
    forgetEnded(record);
    // Left by shows that were killed: still the desktop's mode unless the screen shows it again.
    const bool stale = record.holders.empty() && (record.crtc != crtc || crtcMode(x, crtc) == record.mode);
    if (!recorded || stale) record = ModeRecord{crtc, crtcMode(x, crtc), {}};
    record.holders.push_back(thisProcess());
    writeRecord(x, record);
    holding = true;
}

void letGoOfDesktopMode(const std::function<void()>& leaveFullscreen)
{
    if (!holding) {
        leaveFullscreen();
        return;
    }
    holding = false;
    const RRMode othersMode = shownMode();   // what every holder shows, before this one leaves
    leaveFullscreen();
    GrabbedDisplay x;
    ModeRecord record;
    if (!x.usable() || !readRecord(x, record)) return;
    const Holder self = thisProcess();
    std::vector<Holder> others;
    for (const Holder& holder : record.holders)
        if (!sameHolder(holder, self)) others.push_back(holder);
    record.holders = others;
    forgetEnded(record);
    if (record.holders.empty()) {
        XDeleteProperty(x.display, x.root, x.record);
        showMode(x, record.crtc, record.mode);
    } else {
        writeRecord(x, record);
        showMode(x, record.crtc, othersMode);
    }
}
