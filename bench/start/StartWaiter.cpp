// Times a program's start: from just before it is started to the first drawing into a top-level
// window of at least the given size after that window is mapped, as the X server's DAMAGE
// extension reports it. Prints one line "start_ms=<ms> peak_kib=<KiB> cpu_ms=<ms>" and ends the
// program.
//
//   tandemic_start_waiter [--min-size WxH] [--timeout ms] [--shot file.ppm]
//                         [--idle ms [--close]] [--tray] -- program [args...]
//
// Peak memory is the program's largest resident size up to the first paint (VmHWM); cpu_ms the
// processor time of all its threads up to then. With --shot, the window's content is saved as a
// binary PPM once drawing has been quiet for 300 ms, for comparing the first window of two builds
// pixel by pixel. With --idle, the program is left alone for that long after a settling second
// (with --close, after its window was asked to close, as the window manager's close button
// does), and the line adds "idle_switches=<n> idle_cpu_ms=<ms>": the context switches of all
// its threads and their processor time over that time. With --tray, the program finds a
// notification area (one that shows nothing).

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long PeakKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Processor time of all the process's threads, in ms.
double CpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // Fields after the command name, which may hold blanks and ends at the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // state is field 3; utime and stime are fields 14 and 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::atol(field.c_str());
        if (n == 15) stime = std::atol(field.c_str());
    }
    return (utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Context switches, voluntary and not, of every thread of the process (ended threads are not
// counted: they are not there to ask).
long ContextSwitches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return -1;
    long total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                total += std::atol(line.c_str() + line.find(':') + 1);
            }
        }
    }
    closedir(dir);
    return total;
}

// Takes the screen's system tray selection, so that the program finds a notification area (and
// so hides its window there on a close instead of ending). Its icons are never shown.
bool OwnSystemTray(xcb_connection_t* c, xcb_window_t root) {
    const char* name = "_NET_SYSTEM_TRAY_S0";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    if (!atom) return false;
    const xcb_window_t tray = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, tray, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, tray, atom->atom, XCB_CURRENT_TIME);
    // Clients learn of a new tray through a MANAGER message on the root window.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> manager(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 7, "MANAGER"), nullptr), &std::free);
    if (manager) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = root;
        event.type = manager->atom;
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = atom->atom;
        event.data.data32[2] = tray;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
    return true;
}

// Asks the window to close, as a window manager's close button does.
void AskToClose(xcb_connection_t* c, xcb_window_t w) {
    const auto atom = [c](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_NONE);
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

struct Watched {
    xcb_damage_damage_t Damage = 0;
    bool Mapped = false;
    int Width = 0;
    int Height = 0;
};

int Fail(const char* text) {
    std::fprintf(stderr, "tandemic_start_waiter: %s\n", text);
    return 2;
}

// Top-level windows are watched from their creation on, so no drawing escapes before a damage
// object exists for them.
void Watch(xcb_connection_t* c, std::map<xcb_window_t, Watched>& windows, xcb_window_t w, int width,
           int height) {
    Watched& watched = windows[w];
    watched.Width = width;
    watched.Height = height;
    if (watched.Damage != 0) return;
    watched.Damage = xcb_generate_id(c);
    xcb_damage_create(c, watched.Damage, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    // Mapping of the window itself (a window manager may reparent it).
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
}

bool SaveShot(xcb_connection_t* c, xcb_window_t w, int width, int height, const char* path) {
    xcb_get_image_cookie_t cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0,
                                                  uint16_t(width), uint16_t(height), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(c, cookie, nullptr), &std::free);
    if (!reply || reply->depth < 24) return false;
    const uint8_t* data = xcb_get_image_data(reply.get());
    const int length = xcb_get_image_data_length(reply.get());
    if (length < width * height * 4) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = data + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = p[x * 4 + 2];
            row[size_t(x) * 3 + 1] = p[x * 4 + 1];
            row[size_t(x) * 3 + 2] = p[x * 4];
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    int minWidth = 400;
    int minHeight = 300;
    double timeoutMs = 20000;
    const char* shot = nullptr;
    double idleMs = -1;
    bool close = false;
    bool tray = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--min-size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &minWidth, &minHeight) != 2) {
                return Fail("--min-size takes WxH");
            }
        } else if (a == "--timeout" && i + 1 < argc) {
            timeoutMs = std::atof(argv[++i]);
        } else if (a == "--shot" && i + 1 < argc) {
            shot = argv[++i];
        } else if (a == "--idle" && i + 1 < argc) {
            idleMs = std::atof(argv[++i]);
        } else if (a == "--close") {
            close = true;
        } else if (a == "--tray") {
            tray = true;
        } else {
            return Fail(
                "usage: [--min-size WxH] [--timeout ms] [--shot file] [--idle ms [--close]] "
                "[--tray] -- "
                "program [args]");
        }
    }
    if (i >= argc) return Fail("no program given");

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return Fail("cannot connect to the X server");
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
    if (!ext || !ext->present) return Fail("the X server has no DAMAGE extension");
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(c);
    // Windows that exist before the start are not the program's.
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> before(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!before) return Fail("cannot list the root's windows");
    if (tray && !OwnSystemTray(c, root)) return Fail("cannot take the system tray selection");

    const double start = NowMs();
    const pid_t pid = fork();
    if (pid < 0) return Fail("fork failed");
    if (pid == 0) {
        execvp(argv[i], argv + i);
        std::perror("exec");
        _exit(127);
    }

    std::map<xcb_window_t, Watched> windows;
    double painted = -1;
    long peak = -1;
    double cpu = -1;
    xcb_window_t paintedWindow = 0;
    const int fd = xcb_get_file_descriptor(c);
    double quietSince = -1;
    while (true) {
        const double now = NowMs();
        if (now - start > timeoutMs) break;
        if (painted >= 0 && (!shot || (quietSince >= 0 && now - quietSince > 300))) break;
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c)) break;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::fprintf(stderr, "tandemic_start_waiter: the program ended (status %d)\n",
                             status);
                return 3;
            }
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fd, &set);
            timeval tv{0, 20000};
            select(fd + 1, &set, nullptr, nullptr, &tv);
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (e->parent == root) Watch(c, windows, e->window, e->width, e->height);
            xcb_flush(c);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            auto it = windows.find(e->window);
            if (it != windows.end()) {
                it->second.Width = e->width;
                it->second.Height = e->height;
            }
        } else if (type == XCB_MAP_NOTIFY) {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            auto it = windows.find(e->window);
            if (it != windows.end()) it->second.Mapped = true;
        } else if (type == ext->first_event + XCB_DAMAGE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            // Parts stay reported until subtracted; take them so the next drawing reports again.
            xcb_damage_subtract(c, e->damage, XCB_NONE, XCB_NONE);
            xcb_flush(c);
            for (auto& [window, watched] : windows) {
                if (watched.Damage != e->damage) continue;
                if (painted < 0 && watched.Mapped && watched.Width >= minWidth &&
                    watched.Height >= minHeight) {
                    painted = NowMs();
                    peak = PeakKib(pid);
                    cpu = CpuMs(pid);
                    paintedWindow = window;
                }
                if (window == paintedWindow) quietSince = NowMs();
            }
        }
        std::free(event);
    }

    if (painted >= 0 && shot) {
        const Watched& w = windows[paintedWindow];
        if (!SaveShot(c, paintedWindow, w.Width, w.Height, shot)) {
            std::fprintf(stderr, "tandemic_start_waiter: no picture of the window taken\n");
        }
    }
    std::string idle;
    if (painted >= 0 && idleMs >= 0) {
        if (close) AskToClose(c, paintedWindow);
        // What the start left to do (timers of its first second) is not idling.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const long switches = ContextSwitches(pid);
        const double cpuBefore = CpuMs(pid);
        std::this_thread::sleep_for(std::chrono::microseconds(long(idleMs * 1000)));
        const long switchesAfter = ContextSwitches(pid);
        const double cpuAfter = CpuMs(pid);
        int status = 0;
        if (switches < 0 || switchesAfter < 0 || waitpid(pid, &status, WNOHANG) == pid) {
            return Fail("the program ended while it was to idle");
        }
        char text[100];
        std::snprintf(text, sizeof text, " idle_switches=%ld idle_cpu_ms=%.0f",
                      switchesAfter - switches, cpuAfter - cpuBefore);
        idle = text;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(c);
    if (painted < 0) return Fail("no window was painted in time");
    std::printf("start_ms=%.2f peak_kib=%ld cpu_ms=%.0f%s\n", painted - start, peak, cpu,
                idle.c_str());
    return 0;
}
