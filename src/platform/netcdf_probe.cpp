#include "platform/netcdf_probe.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace vavaz::platform {

namespace {

// The bytes of an open file, read a block at a time as a walk through them asks.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status {};
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode))
      size_ = static_cast<uint64_t>(status.st_size);
    else
      Close();
  }
  ~FileBytes() { Close(); }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  uint64_t Size() const { return size_; }

  // Copies n bytes from offset; false when they pass the end of the file or cannot be read.
  bool Read(uint64_t offset, size_t n, unsigned char* out) {
    if (offset > size_ || n > size_ - offset) return false;
    while (n > 0) {
      if (!(offset >= blockStart_ && offset < blockStart_ + block_.size()) && !Load(offset))
        return false;
      const size_t from = static_cast<size_t>(offset - blockStart_);
      const size_t part = std::min(n, block_.size() - from);
      std::memcpy(out, block_.data() + from, part);
      out += part;
      offset += part;
      n -= part;
    }
    return true;
  }

 private:
  static constexpr size_t kBlockBytes = size_t{64} << 10;

  bool Load(uint64_t offset) {
    block_.resize(static_cast<size_t>(std::min<uint64_t>(kBlockBytes, size_ - offset)));
    blockStart_ = offset;
    size_t done = 0;
    while (done < block_.size()) {
      const ssize_t got = ::pread(fd_, block_.data() + done, block_.size() - done,
                                  static_cast<off_t>(offset + done));
      if (got <= 0) {
        block_.clear();
        return false;
      }
      done += static_cast<size_t>(got);
    }
    return true;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  uint64_t size_ = 0;
  uint64_t blockStart_ = 0;
  std::vector<unsigned char> block_;
};

// --- Classic files ------------------------------------------------------------------------------

// The header of a classic file, walked as the library reads it (the NetCDF classic format: magic,
// record count, dimension list, global attribute list, variable list; big-endian integers; names
// and values padded to 4 bytes). Counts and lengths are 4 bytes, 8 in version 5. The library
// allocates for a list's count before it reads the list, and sizes a variable by its type: a count
// the rest of the file cannot hold, or a type the format does not know (NC_STRING sizes to 0 and
// divides by it), is damage here before the library acts on it.
class ClassicHeader {
 public:
  ClassicHeader(FileBytes& file, int version) : file_(file), version_(version) {}

  // Why the header looks damaged; empty when it is whole.
  std::string Damage() {
    uint64_t records = 0, count = 0;
    at_ = 4;
    if (!Count(records) || !List(kDimensionTag, "dimension", count)) return Found();
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t length = 0;
      if (!Name("a dimension") || !Count(length)) return Found();
      // Lengths are signed 64-bit numbers in version 5; the library takes one of 2^63 or more for
      // a negative size, multiplies it, and divides by the product.
      if (length > uint64_t{std::numeric_limits<int64_t>::max()}) {
        damage_ = "a dimension of length " + std::to_string(length) +
                  ", more than the format allows (2^63 - 1)";
        return damage_;
      }
    }
    if (!Attributes() || !List(kVariableTag, "variable", count)) return Found();
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t dimensions = 0, size = 0;
      uint32_t type = 0;
      if (!Name("a variable") || !Count(dimensions)) return Found();
      if (dimensions > NC_MAX_VAR_DIMS) {
        damage_ = "a variable of " + std::to_string(dimensions) +
                  " dimensions, where NetCDF allows at most " + std::to_string(NC_MAX_VAR_DIMS);
        return damage_;
      }
      if (!Skip(dimensions * CountBytes()) || !Attributes() || !Type("a variable", type) ||
          !Count(size) || !Skip(version_ == 1 ? 4 : 8))  // the offset of its values
        return Found();
    }
    return {};
  }

 private:
  static constexpr uint32_t kDimensionTag = 10, kVariableTag = 11, kAttributeTag = 12;

  uint64_t CountBytes() const { return version_ == 5 ? 8 : 4; }
  // The damage a step found, or else the end of the file it met.
  std::string Found() const {
    return !damage_.empty() ? damage_
                            : "the header runs past the end of the file (" +
                                  std::to_string(file_.Size()) + " bytes)";
  }

  bool Bytes(size_t n, unsigned char* out) {
    if (!file_.Read(at_, n, out)) return false;
    at_ += n;
    return true;
  }
  bool Skip(uint64_t n) {
    if (n > file_.Size() || at_ > file_.Size() - n) return false;
    at_ += n;
    return true;
  }
  bool Word(uint32_t& value) {
    unsigned char bytes[4];
    if (!Bytes(4, bytes)) return false;
    value =
        uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    return true;
  }
  bool Count(uint64_t& value) {
    uint32_t high = 0, low = 0;
    if (version_ == 5 && !Word(high)) return false;
    if (!Word(low)) return false;
    value = uint64_t{high} << 32 | low;
    return true;
  }
  static uint64_t Padded(uint64_t n) { return n + (4 - n % 4) % 4; }

  // A list's tag and count: none (a count of 0, any tag), or `tag` and as many entries as the rest
  // of the file can hold (each takes two counts at least).
  bool List(uint32_t tag, const char* what, uint64_t& count) {
    uint32_t found = 0;
    if (!Word(found) || !Count(count)) return false;
    if (count > 0 && found != tag) {
      damage_ = "a " + std::string(what) + " list tagged " + std::to_string(found) + " (expected " +
                std::to_string(tag) + ")";
      return false;
    }
    return count <= (file_.Size() - at_) / (2 * CountBytes());
  }

  // A name: its length, then its characters. `whose` is "a dimension", "a variable" or "an
  // attribute".
  bool Name(const char* whose) {
    uint64_t length = 0;
    if (!Count(length)) return false;
    if (length > NC_MAX_NAME) {
      damage_ = std::string(whose) + " name of " + std::to_string(length) +
                " characters, where NetCDF allows at most " + std::to_string(NC_MAX_NAME);
      return false;
    }
    return Skip(Padded(length));
  }

  // An external type the format of this version knows.
  bool Type(const char* whose, uint32_t& type) {
    if (!Word(type)) return false;
    if (ValueBytes(type) > 0) return true;
    damage_ = std::string(whose) + " of type " + std::to_string(type) + ", which a CDF-" +
              std::to_string(version_) + " file cannot hold";
    return false;
  }

  // An attribute list: global, or of a variable.
  bool Attributes() {
    uint64_t count = 0;
    if (!List(kAttributeTag, "attribute", count)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      uint32_t type = 0;
      uint64_t values = 0;
      if (!Name("an attribute") || !Type("an attribute", type) || !Count(values)) return false;
      const uint64_t bytes = ValueBytes(type);
      if (values > file_.Size() / bytes || !Skip(Padded(values * bytes))) return false;
    }
    return true;
  }
  // Bytes of one value of an external type; 0 for a type the format does not know (the types
  // beyond NC_DOUBLE are those of version 5 only).
  uint64_t ValueBytes(uint32_t type) const {
    switch (type) {
      case NC_BYTE:
      case NC_CHAR:
        return 1;
      case NC_SHORT:
        return 2;
      case NC_INT:
      case NC_FLOAT:
        return 4;
      case NC_DOUBLE:
        return 8;
      case NC_UBYTE:
        return version_ == 5 ? 1 : 0;
      case NC_USHORT:
        return version_ == 5 ? 2 : 0;
      case NC_UINT:
        return version_ == 5 ? 4 : 0;
      case NC_INT64:
      case NC_UINT64:
        return version_ == 5 ? 8 : 0;
      default:
        return 0;
    }
  }

  FileBytes& file_;
  int version_;
  uint64_t at_ = 0;
  std::string damage_;
};

// --- NetCDF-4 files: the HDF5 superblock --------------------------------------------------------

constexpr unsigned char kHdf5Signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
constexpr uint64_t kUndefinedAddress = ~uint64_t{0};

// Where the superblock is: byte 0, 512, 1024, 2048, ... (after a user block), as HDF5 looks.
bool FindSuperblock(FileBytes& file, uint64_t& offset) {
  for (offset = 0; offset + 8 <= file.Size(); offset = offset == 0 ? 512 : 2 * offset) {
    unsigned char bytes[8];
    if (file.Read(offset, 8, bytes) && std::memcmp(bytes, kHdf5Signature, 8) == 0) return true;
  }
  return false;
}

std::string SuperblockDamage(FileBytes& file, uint64_t offset) {
  // The largest superblock (version 1 with 8-byte addresses and its root group entry) takes 96
  // bytes; no version reads beyond what its sizes of offsets call for.
  std::array<unsigned char, 128> block{};
  const uint64_t available = std::min<uint64_t>(block.size(), file.Size() - offset);
  if (!file.Read(offset, static_cast<size_t>(available), block.data()))
    return "its HDF5 superblock cannot be read";
  const int version = block[8];
  if (version > 3)
    return "its HDF5 superblock has version " + std::to_string(version) + " (known: 0 to 3)";
  const size_t offsetBytes = version < 2 ? block[13] : block[9];
  if (offsetBytes != 2 && offsetBytes != 4 && offsetBytes != 8 && offsetBytes != 16 &&
      offsetBytes != 32)
    return "its HDF5 superblock gives addresses of " + std::to_string(offsetBytes) + " bytes";
  // Addresses of more than 8 bytes are beyond any file this engine reads: left to the library.
  if (offsetBytes > 8) return {};
  const size_t first = version == 0 ? 24 : version == 1 ? 28 : 12;
  // Version 0/1: base, free space, end of file, driver information, root group entry (its link
  // name offset, then its object header address). Version 2/3: base, superblock extension, end of
  // file, root group object header, checksum.
  const size_t needed = first + (version < 2 ? 6 : 4) * offsetBytes + (version < 2 ? 0 : 4);
  if (available < needed)
    return "its HDF5 superblock runs past the end of the file (" + std::to_string(file.Size()) +
           " bytes)";
  auto address = [&](size_t index) {
    uint64_t value = 0;
    for (size_t i = 0; i < offsetBytes; ++i)
      value |= uint64_t{block[first + index * offsetBytes + i]} << (8 * i);
    return offsetBytes == 8 || value != (uint64_t{1} << (8 * offsetBytes)) - 1 ? value
                                                                               : kUndefinedAddress;
  };
  if (version >= 2) {
    const size_t at = first + 4 * offsetBytes;
    const uint32_t stored = uint32_t{block[at]} | uint32_t{block[at + 1]} << 8 |
                            uint32_t{block[at + 2]} << 16 | uint32_t{block[at + 3]} << 24;
    if (Lookup3(std::span(block.data(), at)) != stored)
      return "the checksum of its HDF5 superblock does not match";
  }
  // HDF5 takes the end-of-file address as a position in the file, and the other addresses as
  // positions after the base address (a user block before the superblock).
  const uint64_t end = address(2);
  if (end == kUndefinedAddress || end > file.Size())
    return "the file has " + std::to_string(file.Size()) + " bytes, its HDF5 superblock says " +
           (end == kUndefinedAddress ? std::string("none") : std::to_string(end)) +
           ": it was cut short";
  const uint64_t root = version < 2 ? address(5) : address(3);
  if (root == kUndefinedAddress || root >= end)
    return "its HDF5 superblock puts the root group at " +
           (root == kUndefinedAddress ? std::string("no address") : std::to_string(root)) +
           ", outside the file's " + std::to_string(end) + " bytes";
  // Version 0/1: the free-space and driver information blocks; version 2/3: the extension.
  const std::vector<size_t> others =
      version < 2 ? std::vector<size_t>{1, 3} : std::vector<size_t>{1};
  for (size_t index : others) {
    const uint64_t other = address(index);
    if (other != kUndefinedAddress && other >= end)
      return "its HDF5 superblock names a block at " + std::to_string(other) +
             ", outside the file's " + std::to_string(end) + " bytes";
  }
  return {};
}

uint32_t Rotate(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

}  // namespace

uint32_t Lookup3(std::span<const unsigned char> bytes, uint32_t initial) {
  uint32_t a, b, c;
  a = b = c = 0xdeadbeefu + static_cast<uint32_t>(bytes.size()) + initial;
  const unsigned char* k = bytes.data();
  size_t length = bytes.size();
  auto word = [&](size_t i) {
    return uint32_t{k[i]} | uint32_t{k[i + 1]} << 8 | uint32_t{k[i + 2]} << 16 |
           uint32_t{k[i + 3]} << 24;
  };
  while (length > 12) {
    a += word(0);
    b += word(4);
    c += word(8);
    // mix(a, b, c)
    a -= c, a ^= Rotate(c, 4), c += b;
    b -= a, b ^= Rotate(a, 6), a += c;
    c -= b, c ^= Rotate(b, 8), b += a;
    a -= c, a ^= Rotate(c, 16), c += b;
    b -= a, b ^= Rotate(a, 19), a += c;
    c -= b, c ^= Rotate(b, 4), b += a;
    length -= 12;
    k += 12;
  }
  if (length == 0) return c;
  // The last 1 to 12 bytes, zero-padded, as the three words.
  unsigned char tail[12] = {};
  std::memcpy(tail, k, length);
  k = tail;
  a += word(0);
  b += word(4);
  c += word(8);
  // final(a, b, c)
  c ^= b, c -= Rotate(b, 14);
  a ^= c, a -= Rotate(c, 11);
  b ^= a, b -= Rotate(a, 25);
  c ^= b, c -= Rotate(b, 16);
  a ^= c, a -= Rotate(c, 4);
  b ^= a, b -= Rotate(a, 14);
  c ^= b, c -= Rotate(b, 24);
  return c;
}

NetcdfProbe ProbeNetcdfFile(const std::string& path) {
  NetcdfProbe probe;
  FileBytes file(path);
  unsigned char magic[4];
  if (!file.IsOpen() || !file.Read(0, 4, magic)) return probe;
  if (std::memcmp(magic, "CDF", 3) == 0 && (magic[3] == 1 || magic[3] == 2 || magic[3] == 5)) {
    probe.format = NetcdfFormat::kClassic;
    probe.damage = ClassicHeader(file, magic[3]).Damage();
    return probe;
  }
  uint64_t superblock = 0;
  if (FindSuperblock(file, superblock)) {
    probe.format = NetcdfFormat::kHdf5;
    probe.damage = SuperblockDamage(file, superblock);
  }
  return probe;
}

}  // namespace vavaz::platform
