// The computation area split over the processes of a run: each process owns a band of whole rows
// (k) and holds, besides, the halo rows around it that the sweeps, gradients and bed operations of
// its own rows read. Every field of a process covers only its held rows; the work on a held row
// outside the band is done again by its owner, whose values count. A run of one process owns every
// row and its held range is unbounded, so that the calls below change nothing there.
//
// The halo is wide enough for the deepest chain of neighbour reads between two exchanges: the
// values of a held row go wrong only from the edge of the held range inwards, one row per step of
// such a chain, and never reach the owned rows. Steps that repeat without bound (the lightweight
// morphology) exchange the halo every time.
//
// The collective calls (exchanges, gathers, sums) must be made by every process in the same order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "core/grid_field.h"
#include "platform/message_passing.h"

namespace vavaz::core {

// Rows of the halo on each side of a band: twice the deepest chain of neighbour reads between the
// reading of a set and the end of the bed update that the tests of every option find (4 rows: the
// waves of a face, the depth gradients, the face transport, the celerity at the points and the
// bed update's scheme, filter and slope terms each reach one row further; with 3 rows split runs
// differ from single ones).
constexpr int32_t kHaloRows = 8;

struct RowBand {
  int32_t ownedFirst = std::numeric_limits<int32_t>::min() / 2;
  int32_t ownedLast = std::numeric_limits<int32_t>::max() / 2;
  int32_t heldFirst = std::numeric_limits<int32_t>::min() / 2;
  int32_t heldLast = std::numeric_limits<int32_t>::max() / 2;
};

// Splits rows first..last into `parts` bands of whole rows whose sums of `weights` (one per row,
// for instance its wet points) are as even as whole rows allow; every band gets at least one row.
// The held rows reach `halo` rows beyond the band on each side, within heldLimit (the rows of the
// grid the fields come from). Needs parts <= last − first + 1.
std::vector<RowBand> SplitRows(int32_t first, int32_t last, std::span<const int64_t> weights,
                               int parts, int32_t halo, int32_t heldLimitFirst,
                               int32_t heldLimitLast);

// The bands of all processes, by process number; a single process has one unbounded band.
void SetRowBands(std::vector<RowBand> bands);
const std::vector<RowBand>& RowBands();
const RowBand& OwnBand();
inline bool Distributed() { return platform::SeveralProcesses(); }
inline bool IsFirstProcess() { return platform::ProcessRank() == 0; }

// The whole computation area of which `heldArea` is the part this process holds (heldArea itself
// when it runs alone).
IndexRange WholeArea(IndexRange heldArea);
// Whether this process owns row k.
inline bool OwnsRow(int32_t k) { return k >= OwnBand().ownedFirst && k <= OwnBand().ownedLast; }

// `range` cut to the rows this process holds, or owns.
IndexRange HeldRows(IndexRange range);
IndexRange OwnedRows(IndexRange range);

// --- Collective calls --------------------------------------------------------------------------

// Fills the held rows of `field` that other processes own with their values.
void ExchangeHaloBytes(std::span<std::byte> values, const IndexRange& range, size_t valueSize);
template <typename T>
void ExchangeHalo(GridField<T>& field) {
  if (Distributed())
    ExchangeHaloBytes(std::as_writable_bytes(field.Values()), field.Range(), sizeof(T));
}

// Every process receives `value` as process `root` has it.
void BroadcastBytes(std::span<std::byte> bytes, int root);
template <typename T>
void Broadcast(T& value, int root = 0) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (Distributed()) BroadcastBytes(std::as_writable_bytes(std::span<T>(&value, 1)), root);
}

// Per-row records over rows first..last: each process fills the entries of the rows it owns
// (rows[k − first]); afterwards every process has all of them.
void ShareRowBytes(std::span<std::byte> rows, int32_t first, int32_t last, size_t recordSize);
template <typename T>
void ShareRows(std::vector<T>& rows, int32_t first) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (Distributed())
    ShareRowBytes(std::as_writable_bytes(std::span<T>(rows)), first,
                  first + static_cast<int32_t>(rows.size()) - 1, sizeof(T));
}

// A value carried through the rows in order, band after band: the first process starts from
// `start`, every other one from what the process before it passed on. Returns the value this
// process starts from; PassOn hands this process's end value to the next one, and Final gives
// every process the value the last band ended with.
template <typename T>
T ReceiveCarried(T start) {
  if (Distributed() && platform::ProcessRank() > 0)
    platform::ReceiveValues(platform::ProcessRank() - 1, 11, std::span<T>(&start, 1));
  return start;
}
template <typename T>
void PassOn(T value) {
  if (Distributed() && platform::ProcessRank() + 1 < platform::ProcessCount())
    platform::SendValues(platform::ProcessRank() + 1, 11, std::span<const T>(&value, 1));
}
template <typename T>
T Final(T value) {
  Broadcast(value, platform::ProcessCount() - 1);
  return value;
}

// True on every process when it is true on any.
bool AnyProcess(bool value);

// Rows of a block that GatherRows hands over at most.
constexpr int32_t kGatherBlockRows = 64;

// Calls visit(p, k0, rows) for the blocks of at most kGatherBlockRows rows that process p owns
// of `area`, process after process and block after block in row order, for the processes that
// the calling process sends to or receives from (every one on process 0, itself on the others).
template <typename Visit>
void ForEachOwnedBlock(const IndexRange& area, Visit visit) {
  const int me = platform::ProcessRank();
  const std::vector<RowBand>& bands = RowBands();
  for (int p = 0; p < static_cast<int>(bands.size()); ++p) {
    if (me != 0 && me != p) continue;
    const int32_t first = std::max(area.kFirst, bands[static_cast<size_t>(p)].ownedFirst);
    const int32_t last = std::min(area.kLast, bands[static_cast<size_t>(p)].ownedLast);
    for (int32_t k0 = first; k0 <= last; k0 += kGatherBlockRows)
      visit(p, k0, std::min(kGatherBlockRows, last - k0 + 1));
  }
}

// Hands the rows of `field` over `area` to sink(kFirst, kCount, values) on the first process,
// block after block in row order (values j fastest over the area's columns, at most
// kGatherBlockRows rows a block, or the whole field when one process holds it all as the area),
// without putting the whole area together. The other processes
// send the rows they own and `sink` is not called there.
template <typename T, typename Sink>
void GatherRows(const GridField<T>& field, const IndexRange& area, Sink sink) {
  // A process alone whose field is the area hands it over as it is, in one block.
  if (!Distributed() && field.Range() == area) {
    sink(area.kFirst, area.KCount(), field.Values());
    return;
  }
  const int me = platform::ProcessRank();
  std::vector<T> block;
  ForEachOwnedBlock(area, [&](int p, int32_t k0, int32_t rows) {
    block.resize(static_cast<size_t>(rows) * static_cast<size_t>(area.JCount()));
    if (p == me) {
      size_t i = 0;
      for (int32_t k = k0; k < k0 + rows; ++k)
        for (int32_t j = area.jFirst; j <= area.jLast; ++j) block[i++] = field(j, k);
      if (me != 0) platform::SendValues(0, 12, std::span<const T>(block));
    } else {
      platform::ReceiveValues(p, 12, std::span<T>(block));
    }
    if (me == 0) sink(k0, rows, std::span<const T>(block));
  });
}

// The reverse of GatherRows: the first process holds `whole` over `area` and every process gets
// the rows of it that it owns into `field`, block after block.
template <typename T>
void ScatterRows(const GridField<T>& whole, const IndexRange& area, GridField<T>& field) {
  const int me = platform::ProcessRank();
  std::vector<T> block;
  ForEachOwnedBlock(area, [&](int p, int32_t k0, int32_t rows) {
    block.resize(static_cast<size_t>(rows) * static_cast<size_t>(area.JCount()));
    if (me == 0) {
      size_t i = 0;
      for (int32_t k = k0; k < k0 + rows; ++k)
        for (int32_t j = area.jFirst; j <= area.jLast; ++j) block[i++] = whole(j, k);
      if (p != 0) platform::SendValues(p, 16, std::span<const T>(block));
    } else {
      platform::ReceiveValues(0, 16, std::span<T>(block));
    }
    if (p == me) {
      size_t i = 0;
      for (int32_t k = k0; k < k0 + rows; ++k)
        for (int32_t j = area.jFirst; j <= area.jLast; ++j) field(j, k) = block[i++];
    }
  });
}

// Waits for every process: after it no process has failed before this point.
void Synchronise();

}  // namespace vavaz::core
