/* Starts a program and measures its cold start under X:
 *   mapped   seconds from exec to the mapping of its first top-level window with the given title;
 *   drawn    seconds from exec to the program's first drawing into that window (X damage
 *            reports: the first is the server clearing it to its background as it maps), -1
 *            without one;
 *   painted  seconds from exec to the first "page painted" line in the program's launch log (the
 *            first frame a web view drew after its page finished loading), -1 without one;
 * then, SETTLE_SECONDS after exec, its memory from /proc/PID/smaps_rollup:
 *   the main process's Private_Clean and Private_Dirty, and the summed Pss of the main process
 *   and every process below it (the web engine's web, network and sandbox helper processes),
 *   and of that sum the part in file pages (Pss_File: mostly the code of shared libraries).
 * Prints one line:
 *   mapped painted private_clean_kb private_dirty_kb pss_all_kb processes rss_kb pss_file_kb drawn
 * Usage: coldstart_watch TITLE SETTLE_SECONDS LOG_FOLDER PROGRAM [ARGS...]
 * LOG_FOLDER is where the program writes its launch log ("-" for none). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static int titled(Display* d, Window w, const char* title) {
    char* name = NULL;
    int match = XFetchName(d, w, &name) && name && strcmp(name, title) == 0;
    if (name) XFree(name);
    return match;
}

/* A field of /proc/PID/FILE in kB, -1 when missing. */
static long field(pid_t pid, const char* file, const char* name) {
    char path[64], line[256];
    long kb = -1;
    const size_t n = strlen(name);
    snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, file);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, name, n) == 0 && line[n] == ':') {
            kb = strtol(line + n + 1, NULL, 10);
            break;
        }
    }
    fclose(f);
    return kb;
}

static pid_t parentOf(pid_t pid) {
    char path[64], buf[512];
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    size_t got = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[got] = 0;
    char* close = strrchr(buf, ')'); /* the name may hold spaces and parentheses */
    int ppid = -1;
    if (!close || sscanf(close + 2, "%*c %d", &ppid) != 1) return -1;
    return ppid;
}

/* Whether pid is root or lies below it. */
static int below(pid_t pid, pid_t root) {
    for (int depth = 0; pid > 1 && depth < 64; ++depth) {
        if (pid == root) return 1;
        pid = parentOf(pid);
    }
    return 0;
}

/* Summed Pss of root and its descendants; the count of processes in *count, the summed Pss_File
 * in *file. */
static long treePss(pid_t root, int* count, long* file) {
    long total = 0;
    *count = 0;
    *file = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    struct dirent* e;
    while ((e = readdir(proc))) {
        char* end;
        long pid = strtol(e->d_name, &end, 10);
        if (*end || pid <= 0 || !below((pid_t)pid, root)) continue;
        long pss = field((pid_t)pid, "smaps_rollup", "Pss");
        if (pss < 0) continue;
        total += pss;
        long filePss = field((pid_t)pid, "smaps_rollup", "Pss_File");
        if (filePss > 0) *file += filePss;
        ++*count;
    }
    closedir(proc);
    return total;
}

/* Whether a file in folder holds the line; reads only what was added since the last look. */
static int logSays(const char* folder, const char* needle) {
    static char file[4096];
    static long offset = 0;
    if (!file[0]) {
        DIR* d = opendir(folder);
        if (!d) return 0;
        struct dirent* e;
        while ((e = readdir(d)))
            if (strstr(e->d_name, ".log")) snprintf(file, sizeof file, "%s/%s", folder, e->d_name);
        closedir(d);
        if (!file[0]) return 0;
    }
    FILE* f = fopen(file, "r");
    if (!f) return 0;
    fseek(f, offset, SEEK_SET);
    char line[4096];
    int found = 0;
    long lineStart = offset;
    while (fgets(line, sizeof line, f)) {
        size_t n = strlen(line);
        if (n == 0 || line[n - 1] != '\n') break; /* unfinished: read it again next time */
        lineStart += (long)n;
        if (strstr(line, needle)) found = 1;
    }
    offset = lineStart;
    fclose(f);
    return found;
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s TITLE SETTLE_SECONDS LOG_FOLDER PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const char* logFolder = strcmp(argv[3], "-") == 0 ? NULL : argv[3];
    Display* d = XOpenDisplay(NULL);
    if (!d) return 2;
    int damageEvent = 0, damageError = 0;
    const int canDamage = XDamageQueryExtension(d, &damageEvent, &damageError);
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    double start = now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    double settle = atof(argv[2]);
    double mapped = -1, painted = -1, drawn = -1;
    int cleared = 0;
    while (now() - start < settle) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (mapped < 0 && e.type == MapNotify && titled(d, e.xmap.window, argv[1])) {
                mapped = now() - start;
                if (canDamage) XDamageCreate(d, e.xmap.window, XDamageReportRawRectangles);
            }
            if (drawn < 0 && canDamage && e.type == damageEvent + XDamageNotify) {
                if (cleared) drawn = now() - start;
                /* The last rectangle of the clearing; what follows is the program's. */
                else if (!((XDamageNotifyEvent*)&e)->more) cleared = 1;
            }
        }
        if (painted < 0 && logFolder && logSays(logFolder, "page painted")) painted = now() - start;
        usleep(mapped < 0 || drawn < 0 || (logFolder && painted < 0) ? 500 : 50000);
    }
    int processes = 0;
    long filePss = 0;
    long pss = treePss(pid, &processes, &filePss);
    printf("%.4f %.4f %ld %ld %ld %d %ld %ld %.4f\n", mapped, painted,
           field(pid, "smaps_rollup", "Private_Clean"), field(pid, "smaps_rollup", "Private_Dirty"),
           pss, processes, field(pid, "status", "VmRSS"), filePss, drawn);
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    XCloseDisplay(d);
    return mapped < 0;
}
