/* Conversions that FreeXL asks of iconv when it reads .xls workbooks, run under Wine or Windows. */
#include "iconv.h"
#include "localcharset.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

/* One test case. The input size is given explicitly, so each input byte is counted exactly as
   written, without strlen. */
struct conversion
{
    const char* name;
    const char* from;
    const char* input;
    size_t input_size;
    const char* expected_utf8; /* NULL when the conversion must fail */
    int expected_errno;
};

/* Each row is converted to UTF-8. The three rows with a NULL result must fail with the errno that
   iconv sets for that input. */
static const struct conversion conversions[] = {
    {"CP936 Chinese", "CP936", "\xD6\xD0\xCE\xC4.xls", 8, "\xE4\xB8\xAD\xE6\x96\x87.xls", 0},
    {"GBK alias", "gbk", "\xD5\xC5\xC8\xFD", 4, "\xE5\xBC\xA0\xE4\xB8\x89", 0},
    {"CP950 Traditional", "CP950", "\xA4\xA4\xA4\xE5", 4, "\xE4\xB8\xAD\xE6\x96\x87", 0},
    {"CP1252 euro sign", "CP1252", "\x80", 1, "\xE2\x82\xAC", 0},
    {"MacRoman a umlaut", "MacRoman", "\x8A", 1, "\xC3\xA4", 0},
    {"ASCII", "ASCII", "abc", 3, "abc", 0},
    {"UTF-16LE with a surrogate pair", "UTF-16LE", "\x2D\x4E\x3D\xD8\x00\xDE", 6, "\xE4\xB8\xAD\xF0\x9F\x98\x80", 0},
    {"UTF-16LE odd length", "UTF-16LE", "\x2D\x4E\x3D", 3, NULL, EINVAL},
    {"CP936 lead byte without its trail", "CP936", "\xD6", 1, NULL, EILSEQ},
    {"invalid UTF-8", "UTF-8", "\xC3\x28", 2, NULL, EILSEQ},
};

/* Returns 1 on failure and 0 on pass, so main can add up the results. Each row opens its own
   handle. */
static int check_conversion(const struct conversion* c)
{
    char out[64];
    /* The cast drops const only because iconv takes char**. The input is only read. */
    char* in_ptr = (char*)c->input;
    char* out_ptr = out;
    size_t in_left = c->input_size;
    size_t out_left = sizeof out;
    iconv_t cd = iconv_open("UTF-8", c->from);
    size_t rc;
    if (cd == (iconv_t)-1) {
        printf("FAIL %s: iconv_open refused %s\n", c->name, c->from);
        return 1;
    }
    /* Cleared so that an errno left over from earlier cannot match the expected value. */
    errno = 0;
    rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    if (c->expected_utf8 == NULL) {
        if (rc != (size_t)-1 || errno != c->expected_errno) {
            printf("FAIL %s: expected errno %d, got result %d errno %d\n", c->name, c->expected_errno, (int)rc, errno);
            return 1;
        }
    } else {
        /* Bytes written are the buffer size minus what is left; for example, 58 left of 64 means 6
           bytes. A success must also leave in_left at 0, because iconv consumes everything. */
        size_t produced = sizeof out - out_left;
        if (rc == (size_t)-1 || in_left != 0 || produced != strlen(c->expected_utf8) ||
            memcmp(out, c->expected_utf8, produced) != 0) {
            printf("FAIL %s: wrong conversion (result %d, errno %d, %u bytes)\n", c->name, (int)rc, errno,
                   (unsigned)produced);
            return 1;
        }
    }
    printf("PASS %s\n", c->name);
    return 0;
}

/* Too small an output buffer is E2BIG and leaves both buffers untouched, so that a caller can retry. */
static int check_output_too_small(void)
{
    char out[3];
    char* in_ptr = "\xD6\xD0\xCE\xC4";
    char* out_ptr = out;
    size_t in_left = 4;
    size_t out_left = sizeof out;
    iconv_t cd = iconv_open("UTF-8", "CP936");
    size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    /* Saved before iconv_close, so the value checked is the one iconv set. */
    int e = errno;
    iconv_close(cd);
    /* Comparing the counts with their starting values shows that nothing was consumed or written. */
    if (rc != (size_t)-1 || e != E2BIG || in_left != 4 || out_left != sizeof out) {
        printf("FAIL output too small\n");
        return 1;
    }
    printf("PASS output too small\n");
    return 0;
}

static int check_unknown_encoding(void)
{
    errno = 0;
    /* The second open checks that an unknown target name is refused as well as an unknown source. */
    if (iconv_open("UTF-8", "CP-NOPE") != (iconv_t)-1 || errno != EINVAL ||
        iconv_open("KOI-NOPE", "UTF-8") != (iconv_t)-1) {
        printf("FAIL unknown encoding\n");
        return 1;
    }
    printf("PASS unknown encoding\n");
    return 0;
}

/* The ANSI code page's name must be one that iconv_open accepts. */
static int check_locale_charset(void)
{
    iconv_t cd = iconv_open("UTF-8", locale_charset());
    /* The "CP" prefix check confirms that the name takes the form locale_charset builds. */
    if (cd == (iconv_t)-1 || strncmp(locale_charset(), "CP", 2) != 0) {
        printf("FAIL locale charset %s\n", locale_charset());
        return 1;
    }
    iconv_close(cd);
    printf("PASS locale charset %s\n", locale_charset());
    return 0;
}

int main(void)
{
    int failures = 0;
    size_t i;
    for (i = 0; i < sizeof conversions / sizeof conversions[0]; ++i) {
        failures += check_conversion(&conversions[i]);
    }
    failures += check_output_too_small();
    failures += check_unknown_encoding();
    failures += check_locale_charset();
    /* The exit status is 1 if any case failed. Each case also prints its own PASS or FAIL line. */
    return failures == 0 ? 0 : 1;
}
