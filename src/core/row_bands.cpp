/*
 * Splits the rows k of an area into bands, one per process, each owning a run of rows and holding
 * those rows widened by a halo. It then moves bytes between processes according to those bands.
 * SetRowBands installs the split that every other function reads; until then the list holds one
 * default-constructed band. OwnBand indexes the list by this process's rank, so the list needs an
 * entry for each rank. The transfer functions each collect their sends and receives and hand them
 * to platform::Exchange in one call, so every process must make the same call with matching
 * arguments.
 */
#include "core/row_bands.h"

#include <stdexcept>

namespace vavaz::core {

namespace {

std::vector<RowBand> bands(1);

// Halo and broadcast transfers have tags of their own; ShareRowBytes and AnyProcess both use
// kShareTag.
constexpr int kHaloTag = 13, kBroadcastTag = 14, kShareTag = 15;

// Example: with kFirst 5, 10 values per row and 8 bytes each, row 7 starts at 2 × 10 × 8 = 160
// bytes.
size_t RowOffset(const IndexRange& range, int32_t k, size_t valueSize) {
  return static_cast<size_t>(k - range.kFirst) * static_cast<size_t>(range.JCount()) * valueSize;
}

}  // namespace

// Example: 4 rows of weight 0 into 2 parts gives prefix 0,1,2,3,4 and total 4. Band 0 stops at row
// 1, where 2 × 2 reaches 4 × 1, and band 1 takes rows 2–3.
std::vector<RowBand> SplitRows(int32_t first, int32_t last, std::span<const int64_t> weights,
                               int parts, int32_t halo, int32_t heldLimitFirst,
                               int32_t heldLimitLast) {
  const int32_t rows = last - first + 1;
  // This also rejects an empty row range, since parts is then above rows.
  if (parts < 1 || parts > rows || weights.size() != static_cast<size_t>(rows))
    throw std::invalid_argument("rows cannot be split into that many bands");
  // Rows without weight still count a little, so that an area with nothing wet splits evenly.
  std::vector<int64_t> prefix(static_cast<size_t>(rows) + 1, 0);
  for (int32_t i = 0; i < rows; ++i)
    prefix[static_cast<size_t>(i) + 1] =
        prefix[static_cast<size_t>(i)] + std::max<int64_t>(weights[static_cast<size_t>(i)], 0) + 1;
  const int64_t total = prefix.back();
  std::vector<RowBand> split;
  int32_t start = 0;  // first row of the band, from `first`
  for (int p = 0; p < parts; ++p) {
    int32_t end = rows - 1;
    if (p < parts - 1) {
      // The band ends where its share of the weight is reached, leaving a row for each band after.
      end = start;
      const int32_t latest = rows - 1 - (parts - 1 - p);
      while (end < latest && prefix[static_cast<size_t>(end) + 1] * parts < total * (p + 1)) ++end;
    }
    RowBand band;
    band.ownedFirst = first + start;
    band.ownedLast = first + end;
    // The halo is clipped to the held limits, so edge bands hold fewer extra rows.
    band.heldFirst = std::max(band.ownedFirst - halo, heldLimitFirst);
    band.heldLast = std::min(band.ownedLast + halo, heldLimitLast);
    split.push_back(band);
    start = end + 1;
  }
  return split;
}

void SetRowBands(std::vector<RowBand> split) { bands = std::move(split); }
const std::vector<RowBand>& RowBands() { return bands; }
const RowBand& OwnBand() { return bands[static_cast<size_t>(platform::ProcessRank())]; }

IndexRange WholeArea(IndexRange heldArea) {
  // Otherwise the k extent becomes the first band's first owned row through the last band's last
  // owned row.
  if (!Distributed()) return heldArea;
  heldArea.kFirst = bands.front().ownedFirst;
  heldArea.kLast = bands.back().ownedLast;
  return heldArea;
}

IndexRange HeldRows(IndexRange range) {
  range.kFirst = std::max(range.kFirst, OwnBand().heldFirst);
  range.kLast = std::min(range.kLast, OwnBand().heldLast);
  return range;
}

IndexRange OwnedRows(IndexRange range) {
  range.kFirst = std::max(range.kFirst, OwnBand().ownedFirst);
  range.kLast = std::min(range.kLast, OwnBand().ownedLast);
  return range;
}

// For each other process, this one sends the owned rows that the peer holds and receives the
// peer's owned rows that it holds, clipped to the field's range. Each peer runs the same
// calculation from its own side, so every send meets a matching receive.
void ExchangeHaloBytes(std::span<std::byte> values, const IndexRange& range, size_t valueSize) {
  const int me = platform::ProcessRank();
  const RowBand& own = OwnBand();
  std::vector<platform::Transfer> transfers;
  auto add = [&](int peer, int32_t k0, int32_t k1, bool send) {
    k0 = std::max(k0, range.kFirst);
    k1 = std::min(k1, range.kLast);
    if (k1 < k0) return;
    transfers.push_back(
        {peer, kHaloTag,
         values.subspan(RowOffset(range, k0, valueSize),
                        RowOffset(range, k1 + 1, valueSize) - RowOffset(range, k0, valueSize)),
         send});
  };
  for (int p = 0; p < static_cast<int>(bands.size()); ++p) {
    if (p == me) continue;
    const RowBand& other = bands[static_cast<size_t>(p)];
    add(p, std::max(own.ownedFirst, other.heldFirst), std::min(own.ownedLast, other.heldLast),
        true);
    add(p, std::max(other.ownedFirst, own.heldFirst), std::min(other.ownedLast, own.heldLast),
        false);
  }
  platform::Exchange(transfers);
}

void BroadcastBytes(std::span<std::byte> bytes, int root) {
  const int me = platform::ProcessRank();
  // Non-root processes receive from the root alone; only the root builds a transfer list.
  if (me != root) {
    platform::ReceiveBytes(root, kBroadcastTag, bytes);
    return;
  }
  std::vector<platform::Transfer> transfers;
  for (int p = 0; p < platform::ProcessCount(); ++p)
    if (p != me) transfers.push_back({p, kBroadcastTag, bytes, true});
  platform::Exchange(transfers);
}

// rows holds one record per row from first to last. Each process sends its owned slice to every
// other process and receives theirs into place, so afterwards each process has every band's owned
// rows within that range.
void ShareRowBytes(std::span<std::byte> rows, int32_t first, int32_t last, size_t recordSize) {
  const int me = platform::ProcessRank();
  auto slice = [&](const RowBand& band) {
    const int32_t k0 = std::max(first, band.ownedFirst), k1 = std::min(last, band.ownedLast);
    if (k1 < k0) return std::span<std::byte>();
    return rows.subspan(static_cast<size_t>(k0 - first) * recordSize,
                        static_cast<size_t>(k1 - k0 + 1) * recordSize);
  };
  std::vector<platform::Transfer> transfers;
  for (int p = 0; p < static_cast<int>(bands.size()); ++p) {
    if (p == me) continue;
    if (std::span<std::byte> mine = slice(OwnBand()); !mine.empty())
      transfers.push_back({p, kShareTag, mine, true});
    if (std::span<std::byte> theirs = slice(bands[static_cast<size_t>(p)]); !theirs.empty())
      transfers.push_back({p, kShareTag, theirs, false});
  }
  platform::Exchange(transfers);
}

bool AnyProcess(bool value) {
  if (!Distributed()) return value;
  std::vector<char> flags(static_cast<size_t>(platform::ProcessCount()), 0);
  const int me = platform::ProcessRank();
  flags[static_cast<size_t>(me)] = value ? 1 : 0;
  std::vector<platform::Transfer> transfers;
  for (int p = 0; p < platform::ProcessCount(); ++p) {
    if (p == me) continue;
    // Each process sends its own flag and receives each peer's into that peer's slot, so all
    // processes reach the same answer.
    transfers.push_back(
        {p, kShareTag, std::as_writable_bytes(std::span<char>(&flags[static_cast<size_t>(me)], 1)),
         true});
    transfers.push_back({p, kShareTag,
                         std::as_writable_bytes(std::span<char>(&flags[static_cast<size_t>(p)], 1)),
                         false});
  }
  platform::Exchange(transfers);
  for (char flag : flags)
    if (flag) return true;
  return false;
}

// Every process trades a flag with every other, so none returns before all have reached this call.
void Synchronise() { AnyProcess(false); }

}  // namespace vavaz::core
