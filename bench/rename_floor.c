/* The floor of an in-place run: a bare loop of renameat2(RENAME_NOREPLACE) over a list of renames,
 * with nothing else around it (no listing, no plan, no journal). The list is made beforehand, so that
 * the process does only what any renamer must do.
 *   rename_floor LIST
 * LIST holds NUL-terminated paths in pairs: the old path, then the new one. Prints the number of
 * renames done on standard error; exits with 1 when any rename failed. */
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

static int rename_no_replace(const char* from, const char* to)
{
    /* Called through syscall(): older C libraries have no wrapper. */
    return (int)syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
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
    fprintf(stderr, "%ld\n", done);
    return failed == 0 ? 0 : 1;
}
