/*
 * The least a key hook can do: grab one evdev keyboard node and write what it reads to a uinput
 * keyboard of its own, each read as one write. The key latency check measures it in the same
 * guest as the program's hook, so the hook's cost can be told from the kernel's.
 *
 * Usage: key_forwarder <event node> <device name>
 * Prints "ready" once the node is grabbed and the device made; runs until killed or the node goes.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static int fail(const char *what) {
    fprintf(stderr, "key_forwarder: %s: %s\n", what, strerror(errno));
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: key_forwarder <event node> <device name>\n");
        return 2;
    }
    const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(argv[1]);
    if (ioctl(in, EVIOCGRAB, 1) < 0) return fail("grab");
    const int out = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (out < 0) return fail("/dev/uinput");
    if (ioctl(out, UI_SET_EVBIT, EV_KEY) < 0) return fail("UI_SET_EVBIT");
    for (int code = KEY_ESC; code < BTN_MISC; ++code) ioctl(out, UI_SET_KEYBIT, code);
    struct uinput_setup setup;
    memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_VIRTUAL;
    snprintf(setup.name, sizeof setup.name, "%s", argv[2]);
    if (ioctl(out, UI_DEV_SETUP, &setup) < 0 || ioctl(out, UI_DEV_CREATE) < 0) {
        return fail("uinput device");
    }
    printf("ready\n");
    fflush(stdout);

    struct input_event read_events[64];
    struct input_event frame[64];
    for (;;) {
        const ssize_t n = read(in, read_events, sizeof read_events);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size_t kept = 0;
        for (size_t i = 0; i < (size_t)n / sizeof read_events[0]; ++i) {
            const struct input_event *e = &read_events[i];
            if (e->type == EV_KEY || (e->type == EV_SYN && e->code == SYN_REPORT)) {
                frame[kept++] = *e;
            }
        }
        if (kept > 0 && write(out, frame, kept * sizeof frame[0]) < 0) return fail("write");
    }
    return 0;
}
