// The octree quantizer: node storage in chained blocks, pixel classification, the merges that
// reduce the tree, the palette listing, and QuantizeFrames over a frame list.
#include "image/quantize.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/frame_list.h"
#include "image/palette.h"
#include "image/quantize_internal.h"
#include "platform/thread_pool.h"

namespace segora {
namespace {

// Each storage block starts with the block before it, so releasing the newest walks them all.
// The pointer is kept with the handle because blocks stay locked while the tree lives.
struct NodeBlockHeader {
  BlockHandle previous;
  void* previous_bytes;
};

// Nodes start on a cache-line boundary inside the block, whatever the block's own alignment.
constexpr size_t kNodeBlockBytes =
    sizeof(NodeBlockHeader) + alignof(TreeNode) + sizeof(TreeNode) * kTreeNodesPerBlock;

TreeNode* FirstNode(void* block_bytes) {
  const auto start = reinterpret_cast<uintptr_t>(block_bytes) + sizeof(NodeBlockHeader);
  const uintptr_t aligned = (start + alignof(TreeNode) - 1) & ~(uintptr_t{alignof(TreeNode)} - 1);
  return reinterpret_cast<TreeNode*>(aligned);
}

// Squared distance of channel value v from the centre of its cell at level j. The centre is
// low + (size - 1) / 2 for a cell of size 2^(8 - j) starting at low, the value that halving the
// bisection from 127.5 reaches. The distance is a multiple of 0.5, so the squares are multiples
// of 0.25 and every increment computed from them is exact.
constexpr std::array<std::array<double, 256>, kMaxTreeDepth + 1> MakeCentreDistances() {
  std::array<std::array<double, 256>, kMaxTreeDepth + 1> table{};
  for (int j = 1; j <= kMaxTreeDepth; ++j) {
    const int size = 1 << (8 - j);
    for (int v = 0; v < 256; ++v) {
      const int low = v & ~(size - 1);
      const int twice = 2 * (v - low) - (size - 1);
      table[j][v] = 0.25 * (twice * twice);
    }
  }
  return table;
}
constexpr auto kCentreDistance = MakeCentreDistances();

TreeNode* NewNode(ColourTree* tree) {
  if (tree->nodes_left == 0) {
    OwnedBlock block(AllocBlock(kBlockMovable | kBlockZeroInit, kNodeBlockBytes));
    if (!block) return nullptr;
    void* bytes = LockBlock(block.get());
    if (bytes == nullptr) return nullptr;
    auto* header = static_cast<NodeBlockHeader*>(bytes);
    header->previous = tree->newest_block;
    header->previous_bytes = tree->newest_bytes;
    tree->newest_block = block.release();
    tree->newest_bytes = bytes;
    tree->nodes_left = kTreeNodesPerBlock;
  }
  TreeNode* node = FirstNode(tree->newest_bytes) + (kTreeNodesPerBlock - tree->nodes_left);
  tree->nodes_left--;
  return node;
}

// Makes child id of node at the given level; null when no node can be had.
[[gnu::noinline]] TreeNode* AddChild(ColourTree* tree, TreeNode* node, int id, int level,
                                     int depth) {
  TreeNode* child = NewNode(tree);
  if (child == nullptr) return nullptr;
  child->id = static_cast<uint8_t>(id);
  child->level = static_cast<uint8_t>(level);
  child->parent = node;
  node->children[id] = child;
  node->children_mask = static_cast<uint8_t>(node->children_mask | (1u << id));
  tree->node_count++;
  if (level == depth) tree->colours++;
  return child;
}

bool DeepestLevelFull(const ColourTree* tree) {
  return tree->node_count > tree->node_limit && tree->depth > kMinTreeDepth;
}

// Bits of a channel value spread to every third position, so that three of them interleave
// into the child ids of all levels at once: bits 3k + 2, 3k + 1, 3k hold bit k of red, green
// and blue, and level j's id is the group of bit 8 - j.
constexpr std::array<uint32_t, 256> MakeSpread() {
  std::array<uint32_t, 256> table{};
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k) table[v] |= static_cast<uint32_t>((v >> k) & 1) << (3 * k);
  return table;
}
constexpr auto kSpread = MakeSpread();

// Shortcut table layout: level j's 8^j cells start at (8^j - 8) / 7.
constexpr int kShortcutLevels = 4;
constexpr int kShortcutEntries = 8 + 64 + 512 + 4096;
constexpr int ShortcutOffset(int level) {
  return ((1 << (3 * level)) - 8) / 7;
}

// The path of a pixel's cell code (one 3-bit id per level, level 1 highest) down to depth,
// creating what is missing, with the shortcuts of the levels above depth noted. Null when a
// node cannot be made.
template <int Depth>
[[gnu::noinline]] TreeNode* WalkDown(ColourTree* tree, uint32_t code, TreeNode** path) {
  TreeNode* node = tree->root;
  for (int j = 1; j <= Depth; ++j) {
    const int id = static_cast<int>(code >> (3 * (Depth - j))) & 7;
    TreeNode* child = node->children[id];
    if (child == nullptr) {
      child = AddChild(tree, node, id, j, Depth);
      if (child == nullptr) return nullptr;
    }
    if (j <= kShortcutLevels && j < Depth) {
      tree->shortcuts[ShortcutOffset(j) + static_cast<int>(code >> (3 * (Depth - j)))] = child;
    }
    path[j] = child;
    node = child;
  }
  return node;
}

// A frame's runs of equal colour, row by row: colour k (blue in the low byte, then green, then
// red) and its length, the runs of row y from
// row_start[y] to row_start[y + 1]. They live in one block of RunBlockBytes(width, height).
struct FrameRuns {
  int32_t height;
  uint32_t* colours;
  uint32_t* lengths;
  int32_t* row_start;
};

size_t RunBlockBytes(int32_t width, int32_t height) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  return 2 * sizeof(uint32_t) * pixels + sizeof(int32_t) * (static_cast<size_t>(height) + 1);
}

// Lays out a run list over a block of RunBlockBytes(width, height) bytes.
FrameRuns RunsIn(void* bytes, int32_t width, int32_t height) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* words = static_cast<uint32_t*>(bytes);
  return FrameRuns{height, words, words + pixels, reinterpret_cast<int32_t*>(words + 2 * pixels)};
}

// A frame's pixels as runs of equal colour within each row, scanned from its rows: the classic
// path, and the one a serial build takes.
struct PixelRuns {
  const DibHeader* frame;
  int height() const { return frame->height; }
  // Calls visit(b, g, r, e) for every run of row y in order; false when visit stops it.
  template <typename Visit>
  bool Row(int y, Visit&& visit) const {
    const uint8_t* row = ImageRow(frame, y);
    const int width = frame->width;
    int x = 0;
    while (x < width) {
      const uint8_t* p = row + 3 * x;
      const int b = p[0], g = p[1], r = p[2];
      int e = 1;
      while (x + e < width && p[3 * e] == b && p[3 * e + 1] == g && p[3 * e + 2] == r) ++e;
      if (!visit(b, g, r, e)) return false;
      x += e;
    }
    return true;
  }
};

// The same runs read from a list made beforehand (MakeFrameRuns), possibly on another thread.
struct ListedRuns {
  const FrameRuns* runs;
  int height() const { return runs->height; }
  template <typename Visit>
  bool Row(int y, Visit&& visit) const {
    const uint32_t* colour = runs->colours;
    const uint32_t* length = runs->lengths;
    for (int32_t k = runs->row_start[y]; k < runs->row_start[y + 1]; ++k) {
      const uint32_t c = colour[k];
      if (!visit(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                 static_cast<int>(c >> 16), static_cast<int>(length[k]))) {
        return false;
      }
    }
    return true;
  }
};

// Lists the runs of a 24-bit frame, exactly those PixelRuns visits.
void MakeFrameRuns(FrameRuns* runs, const DibHeader* frame) {
  int32_t k = 0;
  for (int y = 0; y < frame->height; ++y) {
    runs->row_start[y] = k;
    (void)PixelRuns{frame}.Row(y, [&](int b, int g, int r, int e) {
      runs->colours[k] = static_cast<uint32_t>(b | g << 8 | r << 16);
      runs->lengths[k] = static_cast<uint32_t>(e);
      ++k;
      return true;
    });
  }
  runs->row_start[frame->height] = k;
}

// Classifies rows from first_row on at one fixed depth, so that the level loop unrolls. Returns
// the row before which the deepest level must be merged (height when every row is done), or -1
// when a node cannot be made.
//
// The nodes of the upper levels come straight from the shortcut table by the pixel's cell
// code, so their loads do not wait on each other; only the levels below are followed link by
// link. The root's error is summed in a local (no node on a path is the root), in the same
// order as in place.
template <int Depth, typename Runs>
int ClassifyRows(ColourTree* tree, const Runs& runs, int first_row) {
  constexpr int kDirect = Depth - 1 < kShortcutLevels ? Depth - 1 : kShortcutLevels;
  if (tree->shortcuts_stale) {
    std::memset(tree->shortcuts, 0, sizeof(TreeNode*) * kShortcutEntries);
    tree->shortcuts_stale = 0;
  }
  TreeNode* const root = tree->root;
  TreeNode* const* const shortcuts = tree->shortcuts;
  double root_error = root->error;
  const int height = runs.height();
  int result = height;
  const auto classify = [&](int b, int g, int r, int e) {
    const double weight = e;
    const uint32_t code = (kSpread[r] << 2 | kSpread[g] << 1 | kSpread[b]) >> (3 * (8 - Depth));

    TreeNode* path[Depth + 1];
    bool complete = true;
    for (int j = 1; j <= kDirect; ++j) {
      path[j] = shortcuts[ShortcutOffset(j) + static_cast<int>(code >> (3 * (Depth - j)))];
      complete = complete && path[j] != nullptr;
    }
    for (int j = kDirect + 1; j <= Depth && complete; ++j) {
      path[j] = path[j - 1]->children[(code >> (3 * (Depth - j))) & 7];
      complete = path[j] != nullptr;
    }
    if (!complete) [[unlikely]] {
      if (WalkDown<Depth>(tree, code, path) == nullptr) return false;
    }
    for (int j = 1; j <= Depth; ++j) {
      TreeNode* node = path[j];
      node->error +=
          weight * (kCentreDistance[j][b] + kCentreDistance[j][r] + kCentreDistance[j][g]);
      root_error += node->error;
    }
    TreeNode* leaf = path[Depth];
    leaf->pixel_count += weight;
    leaf->red_sum += weight * r;
    leaf->green_sum += weight * g;
    leaf->blue_sum += weight * b;
    return true;
  };
  for (int y = first_row; y < height; ++y) {
    if (y > first_row && DeepestLevelFull(tree)) {
      result = y;
      break;
    }
    if (!runs.Row(y, classify)) {
      root->error = root_error;
      return -1;
    }
  }
  root->error = root_error;
  return result;
}

template <typename Runs>
using ClassifyFunction = int (*)(ColourTree*, const Runs&, int);
template <typename Runs>
constexpr ClassifyFunction<Runs> kClassifyByDepth[kMaxTreeDepth + 1] = {
    nullptr,
    nullptr,
    ClassifyRows<2, Runs>,
    ClassifyRows<3, Runs>,
    ClassifyRows<4, Runs>,
    ClassifyRows<5, Runs>,
    ClassifyRows<6, Runs>,
    ClassifyRows<7, Runs>,
    ClassifyRows<8, Runs>,
};

template <typename Runs>
int AddRunColours(ColourTree* tree, const Runs& runs) {
  int y = 0;
  while (y < runs.height()) {
    if (DeepestLevelFull(tree)) {
      MergeDeepestLevel(tree);
      tree->depth--;
    }
    y = kClassifyByDepth<Runs>[tree->depth](tree, runs, y);
    if (y < 0) return 0;
  }
  return 1;
}

void MergeLevel(ColourTree* tree, TreeNode* node, int level) {
  if (node->level == level) {
    MergeNode(tree, node);
    return;
  }
  for (int k = 0; k < 8; ++k) {
    if (node->children_mask & (1u << k)) MergeLevel(tree, node->children[k], level);
  }
}

// ReduceTree without a walk of the whole tree per pass. A pass with threshold t merges every
// node whose error is at most t together with its subtree; what remains is therefore fixed by
// t alone, and it is reached by merging such nodes in error order (merging a node before its
// merging ancestor only moves its pixels up one step early). The pass's count and next
// threshold also see the nodes that outlived their own visit but went with an ancestor's merge
// (passengers here); walking the merging nodes' subtrees finds them, each node once over the
// whole reduction.
struct ErrorOrder {
  double error;
  TreeNode* node;
};

bool Linked(const TreeNode* node) {
  return node->parent->children_mask & (1u << node->id);
}

struct PassTally {
  double threshold;
  double next_threshold;
  int32_t passengers;  // populated when their visit came
  int32_t populated_removed;
};

// Walks a merging node's subtree in visiting order. Returns the pixels a node passes up at its
// visit: its own and what its merging children passed; a node that survives its visit keeps them.
double TallySubtree(const TreeNode* node, PassTally* tally) {
  double mass = node->pixel_count;
  if (mass > 0) tally->populated_removed++;
  for (int k = 0; k < 8; ++k) {
    if (node->children_mask & (1u << k)) mass += TallySubtree(node->children[k], tally);
  }
  if (node->error <= tally->threshold) return mass;
  if (mass > 0) tally->passengers++;
  if (node->error < tally->next_threshold) tally->next_threshold = node->error;
  return 0;
}

int32_t FillOrder(TreeNode* node, ErrorOrder* order, int32_t k, int32_t* populated) {
  if (node->pixel_count > 0) (*populated)++;
  for (int c = 0; c < 8; ++c) {
    if (node->children_mask & (1u << c)) {
      order[k++] = ErrorOrder{node->children[c]->error, node->children[c]};
      k = FillOrder(node->children[c], order, k, populated);
    }
  }
  return k;
}

void ListBelow(ColourTree* tree, TreeNode* node, uint8_t* palette) {
  for (int k = 0; k < 8; ++k) {
    if (node->children_mask & (1u << k)) ListBelow(tree, node->children[k], palette);
  }
  const double n = node->pixel_count;
  if (n > 0 && tree->write_position < tree->write_count) {
    const int k = tree->write_position++;
    palette[3 * k + 0] = static_cast<uint8_t>(static_cast<int>((node->red_sum + n / 2) / n));
    palette[3 * k + 1] = static_cast<uint8_t>(static_cast<int>((node->green_sum + n / 2) / n));
    palette[3 * k + 2] = static_cast<uint8_t>(static_cast<int>((node->blue_sum + n / 2) / n));
    node->colour_number = k;
  }
}

// The colours of the frames in order of first appearance, up to 256 of them, with a hash of
// the stored ones so that each pixel costs one probe. Past 256 colours it only notes that
// there are more.
struct ExactColourList {
  uint32_t colours[kPaletteEntries];
  int32_t distinct;      // stored colours, or kPaletteEntries + 1 once a further colour appeared
  uint32_t slots[1024];  // colour + 1, 0 for an empty slot
};

// Returns false once the list has overflowed, so later pixels need not be looked at.
bool NoteColour(ExactColourList* list, uint32_t colour) {
  uint32_t slot = (colour * 2654435761u) >> 22;
  while (list->slots[slot] != 0) {
    if (list->slots[slot] == colour + 1) return true;
    slot = (slot + 1) & 1023;
  }
  if (list->distinct == kPaletteEntries) {
    list->distinct = kPaletteEntries + 1;
    return false;
  }
  list->slots[slot] = colour + 1;
  list->colours[list->distinct++] = colour;
  return true;
}

// As NoteFrameColours, from the frame's runs: within a row each run differs from the one before,
// so every run is one colour noted.
void NoteRunColours(ExactColourList* list, const FrameRuns& runs) {
  const int32_t total = runs.row_start[runs.height];
  for (int32_t k = 0; k < total; ++k) {
    const uint32_t c = runs.colours[k];
    if (!NoteColour(list, (c & 0xFF) << 16 | (c & 0xFF00) | c >> 16)) return;
  }
}

void NoteFrameColours(ExactColourList* list, const DibHeader* frame) {
  for (int y = 0; y < frame->height; ++y) {
    const uint8_t* p = ImageRow(frame, y);
    uint32_t previous = 0xFFFFFFFFu;
    for (int x = 0; x < frame->width; ++x, p += 3) {
      const uint32_t colour = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
      if (colour == previous) continue;
      previous = colour;
      if (!NoteColour(list, colour)) return;
    }
  }
}

}  // namespace

int TreeDepthForColours(int n) {
  int depth = 1;
  for (int v = n; v > 0; v >>= 2) depth++;
  depth--;
  if (depth < kMinTreeDepth) depth = kMinTreeDepth;
  if (depth > kMaxTreeDepth) depth = kMaxTreeDepth;
  return depth;
}

int CreateColourTree(ColourTree* tree, int depth) {
  std::memset(tree, 0, sizeof *tree);
  tree->depth = depth < kMinTreeDepth   ? kMinTreeDepth
                : depth > kMaxTreeDepth ? kMaxTreeDepth
                                        : depth;
  tree->node_limit = kMaxTreeNodes;
  OwnedBlock shortcut_block(
      AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(TreeNode*) * kShortcutEntries));
  if (!shortcut_block) return 0;
  void* shortcuts = LockBlock(shortcut_block.get());
  if (shortcuts == nullptr) return 0;
  tree->shortcut_block = shortcut_block.release();
  tree->shortcuts = static_cast<TreeNode**>(shortcuts);
  TreeNode* root = NewNode(tree);
  if (root == nullptr) {
    ReleaseColourTree(tree);
    return 0;
  }
  root->parent = root;
  tree->root = root;
  tree->node_count = 1;
  return 1;
}

void ReleaseColourTree(ColourTree* tree) {
  if (tree->shortcuts != nullptr) UnlockBlock(tree->shortcut_block);
  FreeBlock(tree->shortcut_block);
  BlockHandle block = tree->newest_block;
  void* bytes = tree->newest_bytes;
  while (block != 0) {
    const NodeBlockHeader header = *static_cast<const NodeBlockHeader*>(bytes);
    UnlockBlock(block);
    FreeBlock(block);
    block = header.previous;
    bytes = header.previous_bytes;
  }
  std::memset(tree, 0, sizeof *tree);
}

int AddFrameColours(ColourTree* tree, const DibHeader* frame) {
  return AddRunColours(tree, PixelRuns{frame});
}

void MergeNode(ColourTree* tree, TreeNode* node) {
  if (node == tree->root) return;
  tree->shortcuts_stale = 1;
  for (int k = 0; k < 8; ++k) {
    if (node->children_mask & (1u << k)) MergeNode(tree, node->children[k]);
  }
  TreeNode* parent = node->parent;
  parent->children_mask = static_cast<uint8_t>(parent->children_mask & ~(1u << node->id));
  parent->children[node->id] = nullptr;
  parent->pixel_count += node->pixel_count;
  parent->red_sum += node->red_sum;
  parent->green_sum += node->green_sum;
  parent->blue_sum += node->blue_sum;
  tree->node_count--;
}

void MergeDeepestLevel(ColourTree* tree) {
  MergeLevel(tree, tree->root, tree->depth);
}

int ReduceTree(ColourTree* tree, int n) {
  tree->next_threshold = 0;
  if (n >= tree->colours) return 1;
  TreeNode* const root = tree->root;
  const int32_t count = tree->node_count - 1;
  OwnedBlock block(
      AllocBlock(kBlockMovable, sizeof(ErrorOrder) * static_cast<size_t>(count > 0 ? count : 1)));
  if (!block) return 0;
  BlockLock lock(block.get());
  if (!lock.ok()) return 0;
  auto* order = lock.as<ErrorOrder>();
  int32_t populated = 0;  // linked nodes holding pixels, the root included
  FillOrder(root, order, 0, &populated);
  std::sort(order, order + count,
            [](const ErrorOrder& a, const ErrorOrder& b) { return a.error < b.error; });

  int32_t first = 0;  // entries before first are merged or at most the last threshold
  while (n < tree->colours) {
    tree->threshold = tree->next_threshold;
    PassTally tally{tree->threshold, root->error - 1, 0, 0};
    for (; first < count && order[first].error <= tally.threshold; ++first) {
      TreeNode* node = order[first].node;
      if (!Linked(node)) continue;
      TreeNode* parent = node->parent;
      const bool parent_was_empty = !(parent->pixel_count > 0);
      TallySubtree(node, &tally);
      MergeNode(tree, node);
      if (parent_was_empty && parent->pixel_count > 0) populated++;
    }
    populated -= tally.populated_removed;
    // The smallest error of the nodes left is the first linked entry; the unlinked ones before
    // it went with a merge and are never looked at again.
    while (first < count && !Linked(order[first].node)) ++first;
    if (first < count && order[first].error < tally.next_threshold) {
      tally.next_threshold = order[first].error;
    }
    tree->next_threshold = tally.next_threshold;
    tree->colours = populated + tally.passengers;
  }
  return 1;
}

int ListTreeColours(ColourTree* tree, uint8_t* palette, int limit) {
  tree->write_position = 0;
  tree->write_count = limit < 0 ? 0 : limit > kPaletteEntries ? kPaletteEntries : limit;
  ListBelow(tree, tree->root, palette);
  return tree->write_position;
}

namespace {

// One frame on its way through the quantizer: the pool lists its runs while the caller's thread
// classifies the frames before it, in order.
enum class RunsState : int32_t { kFailed, kListed, kTooLarge };

struct RunSlot {
  BlockHandle block;  // RunBlockBytes of the slot's frame size, locked while the batches run
  void* bytes;
  RunsState state;
};

struct QuantizeBatch {
  const FrameList* frames;
  int32_t first;  // frame of slot 0
  RunSlot* slots;
  size_t slot_bytes;
  ColourTree* tree;
  ExactColourList* exact;
  bool* exact_open;
};

void ListFrameRuns(void* user, int32_t k) {
  auto* q = static_cast<QuantizeBatch*>(user);
  RunSlot& slot = q->slots[k];
  slot.state = RunsState::kFailed;
  FrameRecord record;
  if (!ReadFrame(&record, q->frames, q->first + k)) return;
  BlockLock image(record.image);
  if (!image.ok()) return;
  const auto* frame = image.as<const DibHeader>();
  if (frame->bits != 24 || frame->width <= 0 || frame->height <= 0) return;
  if (RunBlockBytes(frame->width, frame->height) > q->slot_bytes) {
    slot.state = RunsState::kTooLarge;  // the caller classifies it from its pixels
    return;
  }
  FrameRuns runs = RunsIn(slot.bytes, frame->width, frame->height);
  MakeFrameRuns(&runs, frame);
  slot.state = RunsState::kListed;
}

// The serial loop's body for one frame, from its pixels.
int ClassifyFramePixels(const FrameList* frames, int32_t i, ColourTree* tree,
                        ExactColourList* exact, bool* exact_open) {
  FrameRecord record;
  if (!ReadFrame(&record, frames, i)) return 0;
  BlockLock image(record.image);
  if (!image.ok()) return 0;
  const auto* frame = image.as<const DibHeader>();
  if (frame->bits != 24 || frame->width <= 0 || frame->height <= 0) return 0;
  if (*exact_open) {
    NoteFrameColours(exact, frame);
    *exact_open = exact->distinct <= kPaletteEntries;
  }
  return AddFrameColours(tree, frame);
}

int ClassifyListedFrame(void* user, int32_t k) {
  auto* q = static_cast<QuantizeBatch*>(user);
  const RunSlot& slot = q->slots[k];
  if (slot.state == RunsState::kFailed) return 0;
  if (slot.state == RunsState::kTooLarge) {
    return ClassifyFramePixels(q->frames, q->first + k, q->tree, q->exact, q->exact_open);
  }
  // The header says how the slot was laid out.
  FrameRecord record;
  if (!ReadFrame(&record, q->frames, q->first + k)) return 0;
  int32_t width = 0, height = 0;
  if (!ImageInfo(record.image, &width, &height, nullptr, nullptr)) return 0;
  const FrameRuns runs = RunsIn(slot.bytes, width, height);
  if (*q->exact_open) {
    NoteRunColours(q->exact, runs);
    *q->exact_open = q->exact->distinct <= kPaletteEntries;
  }
  return AddRunColours(q->tree, ListedRuns{&runs});
}

// Slots for up to kMaxRunSlots frames at a time; their blocks are released on every path.
constexpr int kMaxRunSlots = 8;

class RunSlots {
 public:
  RunSlots() = default;
  ~RunSlots() {
    for (RunSlot& slot : slots_) {
      if (slot.bytes != nullptr) UnlockBlock(slot.block);
      FreeBlock(slot.block);
    }
  }
  RunSlots(const RunSlots&) = delete;
  RunSlots& operator=(const RunSlots&) = delete;

  // Makes n slots of bytes each; false (with what was made released later) when memory is short.
  bool Make(int n, size_t bytes) {
    for (int k = 0; k < n; ++k) {
      slots_[k].block = AllocBlock(kBlockMovable, bytes);
      if (slots_[k].block == 0) return false;
      slots_[k].bytes = LockBlock(slots_[k].block);
      if (slots_[k].bytes == nullptr) return false;
    }
    return true;
  }
  RunSlot* get() { return slots_; }

 private:
  RunSlot slots_[kMaxRunSlots] = {};
};

// The frames' classification with their runs listed on the pool, a batch of slots at a time.
// Returns 1 when every frame was classified, 0 on a failure, -1 when the slots cannot be had
// (nothing classified yet: the caller takes the serial loop).
int ClassifyFramesInBatches(const FrameList* frames, ColourTree* tree, ExactColourList* exact,
                            bool* exact_open, int threads) {
  FrameRecord record;
  int32_t width = 0, height = 0;
  if (!ReadFrame(&record, frames, 0) || !ImageInfo(record.image, &width, &height, nullptr, nullptr))
    return -1;
  if (width <= 0 || height <= 0) return -1;
  const int n = std::min({threads, kMaxRunSlots, static_cast<int>(frames->count)});
  RunSlots slots;
  const size_t bytes = RunBlockBytes(width, height);
  if (!slots.Make(n, bytes)) return -1;
  QuantizeBatch batch{frames, 0, slots.get(), bytes, tree, exact, exact_open};
  for (int32_t first = 0; first < frames->count; first += n) {
    batch.first = first;
    const int32_t count = std::min<int32_t>(n, frames->count - first);
    if (RunOrdered(count, OrderedLoop{&batch, ListFrameRuns, ClassifyListedFrame}) != count)
      return 0;
  }
  return 1;
}

}  // namespace

int QuantizeFrames(int* colours, uint8_t* palette, const FrameList* frames) {
  int limit = *colours;
  if (limit <= 0 || limit > kPaletteEntries) limit = kPaletteEntries;
  std::memset(palette, 0, kPaletteBytes);

  OwnedBlock list_block(AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(ExactColourList)));
  if (!list_block) return 0;
  BlockLock list_lock(list_block.get());
  if (!list_lock.ok()) return 0;
  auto* exact = list_lock.as<ExactColourList>();
  bool exact_open = true;

  OwnedColourTree tree;
  if (!CreateColourTree(tree.get(), TreeDepthForColours(limit))) return 0;

  // Classifying stays in frame order on this thread (the tree's order and the root's running
  // error depend on it); with more threads the frames' runs are listed ahead on the pool.
  const int threads = WorkerThreads();
  const int batched = threads > 1 && frames->count > 1
                          ? ClassifyFramesInBatches(frames, tree.get(), exact, &exact_open, threads)
                          : -1;
  if (batched == 0) return 0;
  if (batched < 0) {
    for (int32_t i = 0; i < frames->count; ++i) {
      if (!ClassifyFramePixels(frames, i, tree.get(), exact, &exact_open)) return 0;
    }
  }

  if (exact->distinct <= limit) {
    for (int k = 0; k < exact->distinct; ++k) {
      const uint32_t c = exact->colours[k];
      palette[3 * k + 0] = static_cast<uint8_t>(c);
      palette[3 * k + 1] = static_cast<uint8_t>(c >> 8);
      palette[3 * k + 2] = static_cast<uint8_t>(c >> 16);
    }
    *colours = exact->distinct;
    return 1;
  }
  if (!ReduceTree(tree.get(), limit)) return 0;
  *colours = ListTreeColours(tree.get(), palette, limit);
  return 1;
}

}  // namespace segora
