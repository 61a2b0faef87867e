/* Moves and clicks a pointer on a wlroots compositor that has no input device, through
 * its virtual-pointer protocol (zwlr_virtual_pointer_v1).
 *
 * Usage: virtual-pointer WIDTH HEIGHT STEP...
 *   move X Y      the pointer to (X, Y) of the WIDTH x HEIGHT output layout
 *   click BUTTON  press and release left, right or middle
 *   wait MS       let the compositor and its clients answer
 *
 * Debian ships no XML of the protocol, so its two interfaces are written out here: the
 * requests in their protocol order, which is what goes over the wire. */

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

/* Plays a scripted list of pointer steps against the compositor and then exits. The tables written
   out below describe the requests to libwayland; main connects, lets the registry listener collect
   the seat and the manager, creates one pointer object and turns the steps into requests on it.
   Steps run as they are parsed, so an unknown one ends the run with status 2 after the earlier
   ones have taken effect. A missing display or missing protocol gives status 1. This declaration
   comes first because create_types needs the address of an interface defined further down. */
extern const struct wl_interface zwlr_virtual_pointer_v1_interface;

/* One entry for each argument of "?on": the seat, which may be null, and the new pointer object. */
static const struct wl_interface* const create_types[] = {&wl_seat_interface,
                                                          &zwlr_virtual_pointer_v1_interface};
/* libwayland looks up one type per argument, so this needs as many entries as the longest
   signature that uses it: the five of motion_absolute. A longer signature would read past the end. */
static const struct wl_interface* const no_types[] = {NULL, NULL, NULL, NULL, NULL};

/* A request's index in the array is its opcode on the wire, so the order must not change. In the
   signatures u is unsigned, i signed, f fixed-point, o an object, n a new object, and ? marks the
   next argument as nullable. */
static const struct wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", (const struct wl_interface**)create_types},
    {"destroy", "", (const struct wl_interface**)no_types},
};

/* The numbers are version 1, two requests and no events; the request count must match the array. */
const struct wl_interface zwlr_virtual_pointer_manager_v1_interface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, NULL};

static const struct wl_message pointer_requests[] = {
    {"motion", "uff", (const struct wl_interface**)no_types},
    {"motion_absolute", "uuuuu", (const struct wl_interface**)no_types},
    {"button", "uuu", (const struct wl_interface**)no_types},
    {"axis", "uuf", (const struct wl_interface**)no_types},
    {"frame", "", (const struct wl_interface**)no_types},
    {"axis_source", "u", (const struct wl_interface**)no_types},
    {"axis_stop", "uu", (const struct wl_interface**)no_types},
    {"axis_discrete", "uufi", (const struct wl_interface**)no_types},
    {"destroy", "", (const struct wl_interface**)no_types},
};

const struct wl_interface zwlr_virtual_pointer_v1_interface = {
    "zwlr_virtual_pointer_v1", 1, 9, pointer_requests, 0, NULL};

/* Indexes into pointer_requests, used as opcodes: "button" is the third entry, hence 2. They must
   follow any change in that table. */
enum { kMotionAbsolute = 1, kButton = 2, kFrame = 4, kDestroy = 8 };

struct globals {
    struct wl_seat* seat;
    struct wl_proxy* manager;
};

static void global(void* data, struct wl_registry* registry, uint32_t name,
                   const char* interface, uint32_t version) {
    struct globals* found = data;
    (void)version;
    /* The first seat announced is kept. Both objects are bound at version 1, the version the
       tables here describe. */
    if (strcmp(interface, wl_seat_interface.name) == 0 && found->seat == NULL) {
        found->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        found->manager =
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    }
}

/* libwayland calls a listener entry for each registry event, so removals need a function even
   though nothing is done about them. */
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

/* Wayland event times are 32-bit milliseconds, so the value wraps after about 49.7 days. The
   monotonic clock does not jump when the system time is set. */
static uint32_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

static void pause_ms(long ms) {
    /* nanosleep accepts less than one second in the nanosecond field, so 1500 ms is split into 1 s
       and 500000000 ns. */
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT STEP...\n", argv[0]);
        return 2;
    }
    const uint32_t width = (uint32_t)strtoul(argv[1], NULL, 10);
    const uint32_t height = (uint32_t)strtoul(argv[2], NULL, 10);
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "virtual-pointer: no Wayland display\n");
        return 1;
    }
    struct globals found = {NULL, NULL};
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &found);
    /* When this returns, the compositor has answered the registry request and the globals it
       announced have passed through global(), so a field still NULL means it was not offered. */
    wl_display_roundtrip(display);
    if (found.seat == NULL || found.manager == NULL) {
        fprintf(stderr, "virtual-pointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    /* Opcode 0 is create_virtual_pointer. The final NULL holds the place of the new object's id,
       which libwayland fills in. */
    struct wl_proxy* pointer = wl_proxy_marshal_constructor(
        found.manager, 0, &zwlr_virtual_pointer_v1_interface, found.seat, NULL);
    wl_display_roundtrip(display);
    for (int i = 3; i < argc; ++i) {
        /* A step with too few operands fails this test and ends up in the unknown-step branch, as
           "move 10" at the end of the line does. */
        if (strcmp(argv[i], "move") == 0 && i + 2 < argc) {
            const uint32_t x = (uint32_t)strtoul(argv[i + 1], NULL, 10);
            const uint32_t y = (uint32_t)strtoul(argv[i + 2], NULL, 10);
            /* The position travels with its extent, so the compositor can scale it: x 640 of width
               1280 is the middle of the layout. */
            wl_proxy_marshal(pointer, kMotionAbsolute, now_ms(), x, y, width, height);
            /* A frame closes a group of pointer events that belong together; each motion, press
               and release here gets its own. */
            wl_proxy_marshal(pointer, kFrame);
            i += 2;
        } else if (strcmp(argv[i], "click") == 0 && i + 1 < argc) {
            const char* name = argv[++i];
            /* Names other than right and middle select the left button. */
            const uint32_t button = strcmp(name, "right") == 0    ? BTN_RIGHT
                                    : strcmp(name, "middle") == 0 ? BTN_MIDDLE
                                                                  : BTN_LEFT;
            wl_proxy_marshal(pointer, kButton, now_ms(), button,
                             (uint32_t)WL_POINTER_BUTTON_STATE_PRESSED);
            wl_proxy_marshal(pointer, kFrame);
            /* Marshalling only queues a request. The round trip delivers the press before the
               pause, so that the button is really held for about 50 ms instead of both halves
               arriving together. */
            wl_display_roundtrip(display);
            pause_ms(50);
            wl_proxy_marshal(pointer, kButton, now_ms(), button,
                             (uint32_t)WL_POINTER_BUTTON_STATE_RELEASED);
            wl_proxy_marshal(pointer, kFrame);
        } else if (strcmp(argv[i], "wait") == 0 && i + 1 < argc) {
            wl_display_roundtrip(display);
            pause_ms(strtol(argv[++i], NULL, 10));
        } else {
            fprintf(stderr, "virtual-pointer: unknown step %s\n", argv[i]);
            return 2;
        }
        /* Sends what the step queued and waits for the compositor to handle it before the next
           step begins. */
        wl_display_roundtrip(display);
    }
    /* The request ends the object in the compositor, wl_proxy_destroy frees the client's side, and
       the round trip gets the request out before the connection closes. */
    wl_proxy_marshal(pointer, kDestroy);
    wl_proxy_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
