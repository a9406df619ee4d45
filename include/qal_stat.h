/*
 * qal_stat: statistics over series of reals for SQL code in a Firebird-family server.
 *
 * The server loads the module `qal_stat`, binds each external function to one of the entry
 * points below (exported with one leading underscore: `_StatAdd`, ...) and calls it with every
 * argument passed by address, cdecl.
 *
 * Rules that every entry point follows (tests and code refer to them by number):
 *
 *  R1. Every argument is the address of a caller's value. The library reads through it and
 *      never writes through it. Results come back only as the function result.
 *  R2. A null argument address counts as an absent argument (an SQL NULL when the functions are
 *      declared with the NULL keyword): it is never dereferenced, the call changes nothing and
 *      answers its neutral result. StatAdd(h, NULL) stores nothing, as SQL aggregates skip NULL.
 *  R3. Neutral results: 0 for integers and handles, 0.0 for reals, and for time-stamp results a
 *      fresh record holding day 0 and time 0. The moments of order 0 answer 1.0 whatever the
 *      handle.
 *  R4. A handle is a signed 32-bit integer. 0 names no series and is never issued. Any value
 *      that names no live series (never issued, already freed, or any other integer) is answered
 *      like 0: the call reads, writes and frees nothing. A handle stays valid until StatFree, or
 *      until a full table reclaims its series (R5), or until the module is unloaded.
 *  R5. Handle reuse. Inside, a handle packs a slot number (20 bits) and the slot's generation
 *      (12 bits); the handle itself is that packed value enciphered with the block cipher
 *      Speck32/64 under a 64-bit key drawn from the system's random source at each load of the
 *      module. So handles are not sequential, differ from one load to the next, and forging one
 *      from one's own handles is infeasible (no practical attack on the full cipher is known,
 *      and a 64-bit key is beyond search): what is left is guessing, and a guessed integer names
 *      a live series with a chance of (live series)/2^32 per probe. Freed slots are reused
 *      oldest-first, and only while more than 1,024 slots stand free; each reuse of a slot bumps
 *      its generation. So a freed slot is not reissued before at least 1,024 other series have
 *      been freed after it, and a handle value can come back only after its slot has been
 *      reissued 4,096 times: at the earliest after 4,096 x 1,025 = 4,198,400 calls of StatFree,
 *      within one load. At most 1,048,575 series are live at once. When no more can be made
 *      without shortening that distance (from 1,047,551 live series on), a creation reclaims
 *      the series that has gone longest without any call naming it: that series is freed, its
 *      handle is dead from then on, and the new series takes its slot with the next
 *      generation. Creation answers 0 only when memory or a byte budget runs out (or every
 *      series is held). In the UDR module the reclaim takes only the creating user's own
 *      series, at that user's series budget or at a full table (docs/administration.md).
 *  R6. Nothing is reported: no error codes, no messages, no exceptions, no aborts. A failed
 *      allocation answers the neutral result and leaves every series as it was.
 *  R7. Arithmetic is x87 extended precision (64-bit significand) with each step rounded as
 *      documented. Every computing entry point runs at 64-bit precision, round-to-nearest and
 *      all exceptions masked, whatever control words the caller set, and gives the caller its
 *      own control words back unchanged.
 *  R8. Calls on different series may run on different threads at once. A call holds the series
 *      it names for its whole length (statistics write their caches into it): a call that names
 *      a series while another call holds it answers the neutral result and changes nothing, and
 *      never waits. A StatFree that names a series another call holds kills the handle at once
 *      (every later call answers as for a freed handle) and the series is freed after that call
 *      has let go. So a session that names another's series while it is in use, even to free
 *      it, cannot reach memory that is not a live series. A call that faults inside (possible
 *      only through a declaration that passes something other than an address) never lets go:
 *      when the host survives the fault, as a Firebird server does, its series stays held,
 *      answering neutrally, until the module is unloaded.
 *
 * What each module guarantees beyond these rules:
 *
 *  - Legacy module (qal_stat, external functions): the interface tells the library nothing
 *    about its caller, so there is no isolation. Any session of any database in the server
 *    process that names a live handle reaches that series. Enciphered handles (R5) leave only
 *    blind guessing: one connection's PSQL loop probes 100,000 to 250,000 integers a second, so
 *    it sweeps all 2^32 in 5 to 12 hours, and with L series live it hits one after about 2^32/L
 *    probes (20 to 40 seconds with a thousand). So on a server shared with users one does not
 *    trust, use the UDR module. A series that no StatFree reaches (a failed procedure, a
 *    killed client, a cancelled statement) lives until a full table reclaims it (R5) or the
 *    server unloads the module (Firebird does when the last attachment of the database ends);
 *    the unload frees every series and the handle table.
 *  - UDR module (qal_stat_udr): every series belongs to the attachment that made it (fit
 *    results and duplicates too). Another attachment's handle, even one of the same user in the
 *    same database, is answered as a dead one (R4): nothing is read, changed or freed, and the
 *    series is not even held, so the owner's own calls never find it busy. When the attachment
 *    ends, however it ends (a disconnect, a killed client, a deleted MON$ATTACHMENTS row, a
 *    server shutdown), every series it made is freed: the server releases the attachment's
 *    instances of the module's functions, and the last one frees them. No ON DISCONNECT trigger
 *    is involved. A client killed in the middle of a statement closes its connection, and the
 *    server stops the statement and ends the attachment within a fraction of a second; only a
 *    connection lost without a close (a network that goes silent) leaves the statement running
 *    until the server notices, and its series until then. Cancelling the statement or deleting
 *    the attachment through the MON$ tables ends it at once. A creation that must reclaim (R5)
 *    frees the creating user's own longest-unused series, never another user's; a user's
 *    attachments share that user's series and byte budgets.
 *
 * Choices this library makes where the contract leaves one open:
 *
 *  C1. StatInitEx with a capacity of 0 or less makes a valid empty series with no array; its
 *      first value grows it to capacity 1, and doubling goes on from there.
 *  C2. The capacity given to StatInitEx is a hint: at most 65,536 values are reserved up front,
 *      and the series grows by doubling past that as values arrive, so memory follows the values
 *      stored and no caller can reserve the server's address space with a few calls. A
 *      reservation that cannot be allocated gives 0 and leaves nothing allocated.
 *  C3. When StatAdd cannot grow the array, the series stays exactly as it was, the value is not
 *      stored and StatAdd answers 0.
 *  C4. StatGetItem with a negative index answers 0.0, as for an index at or beyond the count.
 *
 * Platforms. Linux x86-64 and 32-bit and 64-bit Windows compute in the same x87 extended format
 * with the same rounding steps, and give the same bits, with one exception: powers (and the 1.5
 * power of the skewness) come from the platform's standard power function, powl, and glibc's and
 * mingw-w64's round differently where a power is not exact and its exponent lies outside -3..3
 * or is 1.5. So between Linux and Windows only these results can differ: StatCentralMoment and
 * StatCommonMoment of orders outside -3..3, StatSkew and StatSkewSel, and fits of degree 2 or
 * more (StatLS, and StatPoly over such a fit); mostly by a unit in the last place, more where
 * the result is a small difference of large terms (an odd central moment near 0, a fit whose
 * equations are ill-conditioned). The 32-bit and the 64-bit Windows DLL agree to the bit.
 *
 * 64-bit ARM Linux (aarch64), whose long double is IEEE binary128, computes in a software x87
 * extended type (64-bit significand, round to nearest even, the x87's NaN, infinity, subnormal,
 * overflow and underflow results), so every step gives the x87's bits. The one exception is
 * again the power function: integer powers of exponents -3..3 take the same multiplications as
 * glibc's x87 powl (of 1/x for a negative exponent) and agree to the bit; other powers, and the
 * 1.5 power of the skewness, are the platform's binary128 powl rounded once to the 64-bit
 * significand, which is correctly rounded where the x87's powl is not always. So the same
 * results as between Linux and Windows can differ between x86-64 and aarch64, and no other. In
 * the project's differential series (303,140 results) 1,384 differ: none of the 165,450 results
 * that take no power, 6 of 38,400 moments of orders outside -3..3 (odd central moments whose
 * terms cancel), none of 2,400 skewness values, and 1,378 of 96,890 results of fits of degree 2
 * or more (at most 5.2e-12 relative).
 */
#ifndef QAL_STAT_H
#define QAL_STAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The server's time stamp: day number, then time of day in ticks of 1/10000 second. */
typedef struct StatTimeStamp {
  int32_t date;
  uint32_t time;
} StatTimeStamp;

/* Names one series; 0 names none (R4). */
typedef int32_t StatHandle;

#if defined(_WIN32) && defined(__i386__)
#define QAL_CDECL __attribute__((cdecl))
#else
#define QAL_CDECL
#endif

/* Each entry point is exported with a leading underscore: `_StatAdd` for StatAdd. On ELF the
 * underscore is bound with an assembler label; on Windows the export table (module/qal_stat.def)
 * gives each function that name (32-bit Windows decorates cdecl names so itself; 64-bit Windows
 * does not, and the .def supplies the underscore). */
#if defined(_WIN32)
#define QAL_ENTRY(name)
#else
#define QAL_ENTRY(name) __asm__("_" #name)
#endif

/* ---- Series lifecycle and storage ---- */

/* New empty series of capacity 32; 0 if it cannot be allocated. */
StatHandle QAL_CDECL StatInit(void) QAL_ENTRY(StatInit);
/* New empty series with room for the given capacity reserved, up to 65,536 values (C1, C2); 0
 * if it cannot be allocated. */
StatHandle QAL_CDECL StatInitEx(const int32_t* capacity) QAL_ENTRY(StatInitEx);
/* Appends a value, doubling the array when full; answers the index it was stored at (C3). */
int32_t QAL_CDECL StatAdd(const StatHandle* handle, const double* value) QAL_ENTRY(StatAdd);
/* Value at an index in the order the values stand now; 0.0 outside 0..count-1 (C4). */
double QAL_CDECL StatGetItem(const StatHandle* handle, const int32_t* index) QAL_ENTRY(StatGetItem);
/* Number of values. */
int32_t QAL_CDECL StatCount(const StatHandle* handle) QAL_ENTRY(StatCount);
/* Removes every value, keeping the array; answers the handle it was given (0 for a bad one). */
StatHandle QAL_CDECL StatClear(const StatHandle* handle) QAL_ENTRY(StatClear);
/* New series holding a copy of the values, capacity = count, caches clear; 0 on failure. */
StatHandle QAL_CDECL StatDuplicate(const StatHandle* handle) QAL_ENTRY(StatDuplicate);
/* Releases the series; always 0. The caller's variable keeps the now dead handle. If another
 * call holds the series at that moment, the handle is dead at once and the series is freed after
 * that call (R8). */
int32_t QAL_CDECL StatFree(const StatHandle* handle) QAL_ENTRY(StatFree);

/* ---- Time stamps ---- */

/* Adds the time stamp as its day value (day number plus fraction of the day). */
int32_t QAL_CDECL StatAddTimeStamp(const StatHandle* handle, const StatTimeStamp* stamp)
    QAL_ENTRY(StatAddTimeStamp);
/* Each answers a fresh record (from the host's ib_util_malloc when the host has loaded it, else
 * from the heap; a host that loads it later is noticed within 100 ms) that the library never
 * releases; a null pointer if it cannot be allocated. The day value is converted back by
 * truncation to the tick, so about half of all whole-second times come back one tick (1/10000
 * s) early: the median of a single 10:00:00 is 09:59:59.9999. */
StatTimeStamp* QAL_CDECL StatGetItemTimeStamp(const StatHandle* handle, const int32_t* index)
    QAL_ENTRY(StatGetItemTimeStamp);
StatTimeStamp* QAL_CDECL StatMeanTimeStamp(const StatHandle* handle) QAL_ENTRY(StatMeanTimeStamp);
StatTimeStamp* QAL_CDECL StatMedianTimeStamp(const StatHandle* handle)
    QAL_ENTRY(StatMedianTimeStamp);

/* ---- Mean, extremes, sum and range (one cached pass) ---- */

double QAL_CDECL StatMean(const StatHandle* handle) QAL_ENTRY(StatMean);
double QAL_CDECL StatSum(const StatHandle* handle) QAL_ENTRY(StatSum);
/* Extremes and range of a series with no values are 0.0, also after StatClear. */
double QAL_CDECL StatMin(const StatHandle* handle) QAL_ENTRY(StatMin);
double QAL_CDECL StatMax(const StatHandle* handle) QAL_ENTRY(StatMax);
double QAL_CDECL StatRange(const StatHandle* handle) QAL_ENTRY(StatRange);

/* ---- Variance and standard deviation (cached sum of squares) ---- */

/* Population variance sumSq/n - mean^2; where that formula has cancelled (fewer than 16 of its
 * bits survive) the corrected two-pass formula over the deviations answers instead. */
double QAL_CDECL StatVariance(const StatHandle* handle) QAL_ENTRY(StatVariance);
double QAL_CDECL StatStdDev(const StatHandle* handle) QAL_ENTRY(StatStdDev);
/* Sample forms (divisor n - 1); 0.0 for fewer than two values. */
double QAL_CDECL StatVarianceSel(const StatHandle* handle) QAL_ENTRY(StatVarianceSel);
double QAL_CDECL StatStdDevSel(const StatHandle* handle) QAL_ENTRY(StatStdDevSel);

/* ---- Sorting and median ---- */

/* Sorts the values ascending in place (once per change); answers the count. */
int32_t QAL_CDECL StatSort(const StatHandle* handle) QAL_ENTRY(StatSort);
/* Median; sorts the series in place first when it is not sorted. */
double QAL_CDECL StatMedian(const StatHandle* handle) QAL_ENTRY(StatMedian);

/* ---- Moments and skewness ---- */

/* k-th moment about the mean / about zero, any integer k; a zero divisor answers 0.0. */
double QAL_CDECL StatCentralMoment(const StatHandle* handle, const int32_t* order)
    QAL_ENTRY(StatCentralMoment);
double QAL_CDECL StatCommonMoment(const StatHandle* handle, const int32_t* order)
    QAL_ENTRY(StatCommonMoment);
/* Population and sample skewness; 0.0 where the variance rounds to 0.0. */
double QAL_CDECL StatSkew(const StatHandle* handle) QAL_ENTRY(StatSkew);
double QAL_CDECL StatSkewSel(const StatHandle* handle) QAL_ENTRY(StatSkewSel);

/* ---- Regression ---- */

/* Least-squares polynomial of the given degree through (x_k, y_k); a new series of degree + 1
 * coefficients (value i belongs to x^i): the normal equations' solution where it is sound, else
 * a QR fit on centred, scaled x. 0 for missing, unequal or oversized input, a degree above 64,
 * fewer than degree + 1 distinct x, or a fit that neither determines accurately. A fit of degree
 * n over N points costs about N (3n + 2) power evaluations, and a running call cannot be
 * cancelled. */
StatHandle QAL_CDECL StatLS(const StatHandle* x, const StatHandle* y, const int32_t* degree)
    QAL_ENTRY(StatLS);
/* The polynomial whose coefficients are the series' values, at x, truncated toward zero to 64
 * bits and read as its low 32 bits; 0 for NaN, infinities and magnitudes of 2^63 or more. An
 * integer: a value of 22.37 answers 22. For the real value, read the coefficients with
 * StatGetItem and evaluate them in the caller (sql/examples/: poly_value). */
int32_t QAL_CDECL StatPoly(const StatHandle* coefficients, const double* x) QAL_ENTRY(StatPoly);

#ifdef __cplusplus
}
#endif

#endif /* QAL_STAT_H */
