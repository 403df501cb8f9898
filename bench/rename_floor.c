/* The floor of an in-place run: a bare loop of renameat2(RENAME_NOREPLACE) over a list of renames,
 * with nothing else around it (no listing, no plan, no journal). The list is made beforehand, so that
 * the process does only what any renamer must do.
 *   rename_floor LIST
 * LIST holds NUL-terminated paths in pairs: the old path, then the new one. Prints the number of
 * renames done on standard error; exits with 1 when any rename failed.
 * A rename within one folder goes through an open handle of that folder, as a renamer that works
 * folder by folder does: the kernel then looks up two names, not two whole paths. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

static int renameat_no_replace(int from_dir, const char* from, int to_dir, const char* to)
{
    /* Called through syscall(): older C libraries have no wrapper. */
    return (int)syscall(SYS_renameat2, from_dir, from, to_dir, to, RENAME_NOREPLACE);
}

/* The folder whose handle is open: its path (without the final '/') and the handle. */
static char folder[4096];
static size_t folder_size = 0;
static int folder_fd = -1;

static int rename_no_replace(const char* from, const char* to)
{
    const char* from_name = strrchr(from, '/');
    const char* to_name = strrchr(to, '/');
    const size_t size = from_name == NULL ? 0 : (size_t)(from_name - from);
    if (size == 0 || to_name == NULL || (size_t)(to_name - to) != size || memcmp(from, to, size) != 0 ||
        size >= sizeof folder) {
        return renameat_no_replace(AT_FDCWD, from, AT_FDCWD, to);
    }
    if (folder_fd < 0 || size != folder_size || memcmp(folder, from, size) != 0) {
        if (folder_fd >= 0) {
            close(folder_fd);
        }
        memcpy(folder, from, size);
        folder[size] = '\0';
        folder_size = size;
        folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_fd < 0) {
            return renameat_no_replace(AT_FDCWD, from, AT_FDCWD, to);
        }
    }
    return renameat_no_replace(folder_fd, from_name + 1, folder_fd, to_name + 1);
}

static char* read_all(const char* path, size_t* size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        return NULL;
    }
    char* data = malloc((size_t)st.st_size + 1);
    size_t done = 0;
    while (data != NULL && done < (size_t)st.st_size) {
        const ssize_t got = read(fd, data + done, (size_t)st.st_size - done);
        if (got <= 0) {
            free(data);
            data = NULL;
            break;
        }
        done += (size_t)got;
    }
    close(fd);
    if (data != NULL) {
        data[done] = '\0';
        *size = done;
    }
    return data;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: rename_floor LIST (NUL-separated pairs: old path, new path)\n");
        return 2;
    }
    size_t size = 0;
    char* list = read_all(argv[1], &size);
    if (list == NULL) {
        fprintf(stderr, "rename_floor: cannot read %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    long done = 0;
    long failed = 0;
    for (char* p = list; p < list + size;) {
        const char* from = p;
        p += strlen(p) + 1;
        if (p >= list + size) {
            fprintf(stderr, "rename_floor: %s has an old path without a new one\n", argv[1]);
            return 2;
        }
        const char* to = p;
        p += strlen(p) + 1;
        if (rename_no_replace(from, to) == 0) {
            ++done;
        } else {
            ++failed;
        }
    }
    free(list);
    if (folder_fd >= 0) {
        close(folder_fd);
    }
    fprintf(stderr, "%ld\n", done);
    return failed == 0 ? 0 : 1;
}
