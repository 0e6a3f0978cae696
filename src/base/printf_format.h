#pragma once
// Lets the compiler check printf-style calls against their format. mingw's
// C++ runtime formats the C99 way (__USE_MINGW_ANSI_STDIO), so GNU rules apply
// there as well; other compilers check nothing.

#if defined(__MINGW32__)
#define QUEN_PRINTF_FORMAT(formatIndex, firstArgument)                                             \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__)
#define QUEN_PRINTF_FORMAT(formatIndex, firstArgument)                                             \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define QUEN_PRINTF_FORMAT(formatIndex, firstArgument)
#endif
