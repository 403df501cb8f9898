/*
 * Implements iconv_open, iconv, iconv_close and locale_charset on top of the Windows code-page
 * functions. iconv_open turns each encoding name into a code page number, using the alias table or
 * a "CP<number>" form, and keeps the pair in a heap-allocated converter that the handle points to.
 * iconv decodes the whole input into a UTF-16 buffer through to_wide, then encodes that buffer
 * into the target code page, or copies it as is when the target is UTF-16LE. The caller's pointers
 * and counts move only when every step succeeds. Apart from the two code pages, nothing is kept
 * between calls.
 */
#include "iconv.h"
#include "localcharset.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Windows has no code page number for UTF-16LE in the code-page functions: it is their wide form. */
#define CODEPAGE_UTF16LE 1200u

/* The object behind an iconv_t. Both code pages are set once by iconv_open and afterwards are only
   read. */
struct converter
{
    UINT from;
    UINT to;
};

struct alias
{
    const char* name;
    UINT codepage;
};

/* Searched in order by codepage_of with same_name, so case does not matter. Several spellings can
   map to one code page. */
static const struct alias aliases[] = {
    {"UTF-8", CP_UTF8},   {"UTF8", CP_UTF8},     {"UTF-16LE", CODEPAGE_UTF16LE},
    {"ASCII", 20127},     {"US-ASCII", 20127},   {"MACROMAN", 10000},
    {"MACINTOSH", 10000}, {"GBK", 936},          {"GB2312", 936},
    {"GB18030", 54936},   {"BIG5", 950},         {"SHIFT_JIS", 932},
    {"EUC-KR", 51949},    {"ISO-8859-1", 28591}, {"LATIN1", 28591},
};

/* Returns 1 only when both strings match letter for letter, ignoring ASCII case, and end together.
   "utf-8" matches "UTF-8", but "UTF8" does not match "UTF-8". */
static int same_name(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 'a' + 'A') : *a;
        char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 'a' + 'A') : *b;
        if (x != y) {
            return 0;
        }
    }
    /* The loop stops as soon as either string ends, so comparing the two current characters
       rejects a name that is only a prefix of the other. */
    return *a == *b;
}

/* The code page of an encoding name, or 0 when Windows cannot convert it. */
static UINT codepage_of(const char* name)
{
    size_t i;
    for (i = 0; i < sizeof aliases / sizeof aliases[0]; ++i) {
        if (same_name(name, aliases[i].name)) {
            return aliases[i].codepage;
        }
    }
    /* Requiring a digit right after "CP" rejects names such as "CP-NOPE", and also leading signs
       or spaces that strtoul would otherwise skip. For "cp1252", strtoul reads 1252 from name + 2. */
    if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'P' || name[1] == 'p') && name[2] >= '0' && name[2] <= '9') {
        char* end = NULL;
        unsigned long number = strtoul(name + 2, &end, 10);
        /* Trailing text such as "CP936x" leaves end on the 'x' and is refused. The number 0 is
           excluded because 0 is this function's "unknown" result. */
        if (*end == '\0' && number > 0 && number < 65536 && IsValidCodePage((UINT)number)) {
            return (UINT)number;
        }
    }
    return 0;
}

/* The target comes first, as in the standard iconv_open. Both names are resolved before anything
   is allocated, so an unknown name costs no memory and gives EINVAL. */
iconv_t iconv_open(const char* tocode, const char* fromcode)
{
    UINT to = codepage_of(tocode);
    UINT from = codepage_of(fromcode);
    struct converter* cd;
    if (to == 0 || from == 0) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    cd = (struct converter*)malloc(sizeof *cd);
    if (cd == NULL) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
    cd->from = from;
    cd->to = to;
    return cd;
}

/* The (iconv_t)-1 returned by a failed iconv_open is refused with EBADF instead of being passed to
   free. */
int iconv_close(iconv_t cd)
{
    if (cd == (iconv_t)-1) {
        errno = EBADF;
        return -1;
    }
    free(cd);
    return 0;
}

/* Decodes the whole input into UTF-16; returns the number of UTF-16 units, or -1 with errno set. */
static int to_wide(UINT from, const char* in, size_t in_size, WCHAR** wide)
{
    int units;
    /* UTF-16LE input is already in the wide form, so it is copied byte for byte: 6 bytes give 3
       units. */
    if (from == CODEPAGE_UTF16LE) {
        if (in_size % 2 != 0) {
            errno = EINVAL; /* an incomplete unit at the end */
            return -1;
        }
        units = (int)(in_size / 2);
        *wide = (WCHAR*)malloc((size_t)units * sizeof(WCHAR) + 1);
        if (*wide == NULL) {
            errno = ENOMEM;
            return -1;
        }
        memcpy(*wide, in, in_size);
        return units;
    }
    /* MB_ERR_INVALID_CHARS makes invalid input an error instead of a silent U+FFFD; the symbol,
     * ISO-2022 and ISCII code pages and UTF-7 refuse any flag. */
    DWORD flags = from == 42 || (from >= 50220 && from <= 50229) || (from >= 57002 && from <= 57011) || from == 65000
                      ? 0
                      : MB_ERR_INVALID_CHARS;
    /* The call with a NULL buffer only measures the output. A result of 0 covers invalid input
       under MB_ERR_INVALID_CHARS and is reported as EILSEQ. */
    units = MultiByteToWideChar(from, flags, in, (int)in_size, NULL, 0);
    if (units == 0) {
        errno = EILSEQ;
        return -1;
    }
    *wide = (WCHAR*)malloc((size_t)units * sizeof(WCHAR));
    if (*wide == NULL) {
        errno = ENOMEM;
        return -1;
    }
    /* Same input and flags as the measuring call, so the buffer sized from its count fits exactly. */
    MultiByteToWideChar(from, flags, in, (int)in_size, *wide, units);
    return units;
}

/* All or nothing: on every error the four pointers and counts are left as they were, so a caller
   that gets E2BIG can retry with a larger output buffer. */
size_t iconv(iconv_t handle, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft)
{
    struct converter* cd = (struct converter*)handle;
    WCHAR* wide = NULL;
    int units;
    size_t out_size;
    if (handle == (iconv_t)-1 || handle == NULL) {
        errno = EBADF;
        return (size_t)-1;
    }
    /* No shift state to reset or flush: these encodings are stateless. */
    if (inbuf == NULL || *inbuf == NULL || *inbytesleft == 0) {
        return 0;
    }
    /* The Win32 functions take int lengths, so larger inputs are refused before the casts in
       to_wide. */
    if (*inbytesleft > (size_t)INT_MAX) {
        errno = E2BIG;
        return (size_t)-1;
    }
    units = to_wide(cd->from, *inbuf, *inbytesleft, &wide);
    if (units < 0) {
        return (size_t)-1;
    }
    if (cd->to == CODEPAGE_UTF16LE) {
        /* Two bytes per UTF-16 unit: 3 units need 6 output bytes. */
        out_size = (size_t)units * 2;
        if (out_size > *outbytesleft) {
            free(wide);
            errno = E2BIG;
            return (size_t)-1;
        }
        memcpy(*outbuf, wide, out_size);
    } else {
        BOOL lossy = FALSE;
        /* The "used default character" report is refused for UTF-8 and UTF-7 targets. */
        BOOL* lossy_report = cd->to == CP_UTF8 || cd->to == 65000 ? NULL : &lossy;
        DWORD flags = cd->to == CP_UTF8 ? WC_ERR_INVALID_CHARS : 0;
        int bytes = WideCharToMultiByte(cd->to, flags, wide, units, NULL, 0, NULL, lossy_report);
        if (bytes == 0 || lossy) {
            free(wide);
            errno = EILSEQ;
            return (size_t)-1;
        }
        out_size = (size_t)bytes;
        /* Checked before anything is written, so nothing is written when the output buffer is too
           small. */
        if (out_size > *outbytesleft) {
            free(wide);
            errno = E2BIG;
            return (size_t)-1;
        }
        WideCharToMultiByte(cd->to, flags, wide, units, *outbuf, bytes, NULL, NULL);
    }
    /* The whole input is consumed at once. The return value is 0 because no conversion is counted
       as irreversible. */
    free(wide);
    *inbuf += *inbytesleft;
    *inbytesleft = 0;
    *outbuf += out_size;
    *outbytesleft -= out_size;
    return 0;
}

/* Builds "CP" plus the ANSI code page, for example 936 gives "CP936", in a static buffer that each
   call overwrites. iconv_open accepts that name through its "CP<number>" path. */
const char* locale_charset(void)
{
    static char name[16];
    snprintf(name, sizeof name, "CP%u", GetACP());
    return name;
}
