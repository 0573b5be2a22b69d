// SPDX-License-Identifier: MIT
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

// A frame's pixels as runs of equal colour within each row, scanned from its rows.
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

// Classifies rows from first_row on at one fixed depth, so that the level loop unrolls. Returns
// the row before which the deepest level must be merged (height when every row is done), or -1
// when a node cannot be made.
//
// The nodes of the upper levels come straight from the shortcut table by the pixel's cell
// code, so their loads do not wait on each other; only the levels below are followed link by
// link. The root's error is summed in a local (no node on a path is the root), in the same
// order as in place. CountVisits also counts the runs through each node, which a parallel pass
// needs to join its trees.
template <int Depth, bool CountVisits>
int ClassifyRows(ColourTree* tree, const PixelRuns& runs, int first_row) {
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
      if constexpr (CountVisits) node->visits += 1;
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

using ClassifyFunction = int (*)(ColourTree*, const PixelRuns&, int);
template <bool CountVisits>
constexpr ClassifyFunction kClassifyByDepth[kMaxTreeDepth + 1] = {
    nullptr,
    nullptr,
    ClassifyRows<2, CountVisits>,
    ClassifyRows<3, CountVisits>,
    ClassifyRows<4, CountVisits>,
    ClassifyRows<5, CountVisits>,
    ClassifyRows<6, CountVisits>,
    ClassifyRows<7, CountVisits>,
    ClassifyRows<8, CountVisits>,
};

template <bool CountVisits>
int AddRunColours(ColourTree* tree, const PixelRuns& runs) {
  int y = 0;
  while (y < runs.height()) {
    if (DeepestLevelFull(tree)) {
      MergeDeepestLevel(tree);
      tree->depth--;
    }
    y = kClassifyByDepth<CountVisits>[tree->depth](tree, runs, y);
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
  return AddRunColours<false>(tree, PixelRuns{frame});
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

// The parallel pass. Consecutive frames are classified in ranges, each range into a tree of its
// own on the pool, and the caller's thread adds each range's tree into the build's tree in
// frame order. Every count, channel sum and error of a node is a sum of exact terms (whole
// numbers and quarters, see kCentreDistance) that stays exact while the frames hold fewer than
// kMostExactPixels pixels, so any grouping of the same terms gives the same bits. What does
// depend on the order:
// - the cells' creation order, which only places nodes in memory (the reduction and the
//   listing walk the tree by child id);
// - the deepest-level merge, which depends on the node count at each row: the pass only runs
//   when the depth cannot produce more nodes than the limit, so the merge never happens;
// - the colours' order of first appearance, kept by adding each range's list in frame order;
// - the root's error, a running sum of rounded values. Joining a range adds its own sum and,
//   for every node, the node's earlier error once per run that passed it, which is the same
//   sum up to rounding. It is read only as the reduction's starting bound, which lies above
//   every node's error by far more than that rounding.
// A pixel adds at most 3 x 0.25 x 127^2 = 12096.75 to a node (at level 1); this many pixels
// keep every sum below 2^51 quarters.
constexpr double kMostExactPixels = 1.8e11;

int32_t MostNodesAtDepth(int depth) {
  int32_t nodes = 0;
  for (int j = 0; j <= depth; ++j) nodes += int32_t{1} << (3 * j);
  return nodes;
}

struct RangeTree {
  ColourTree tree;
  OwnedBlock exact_block;  // its ExactColourList, locked while the range is worked on
  ExactColourList* exact;
  double pixels;
  int ok;
};

struct RangePass {
  const FrameList* frames;
  int32_t range_frames;  // frames per range; range k starts at frame k * range_frames
  RangeTree* slots;      // range k uses slot k % slot_count
  int32_t slot_count;
  ColourTree* tree;  // the build's
  ExactColourList* exact;
  bool* exact_open;
  double pixels;  // of the ranges joined so far
};

void ReleaseRangeTree(RangeTree* range) {
  ReleaseColourTree(&range->tree);
  if (range->exact != nullptr) UnlockBlock(range->exact_block.get());
  range->exact_block.reset();
  range->exact = nullptr;
}

void ClassifyRange(void* user, int32_t k) {
  auto* pass = static_cast<RangePass*>(user);
  RangeTree& range = pass->slots[k % pass->slot_count];
  range.ok = 0;
  range.pixels = 0;
  if (!CreateColourTree(&range.tree, pass->tree->depth)) return;
  range.exact_block.reset(AllocBlock(kBlockMovable | kBlockZeroInit, sizeof(ExactColourList)));
  range.exact = static_cast<ExactColourList*>(LockBlock(range.exact_block.get()));
  if (range.exact == nullptr) return;
  const int32_t first = k * pass->range_frames;
  const int32_t end = std::min(first + pass->range_frames, pass->frames->count);
  for (int32_t i = first; i < end; ++i) {
    FrameRecord record;
    if (!ReadFrame(&record, pass->frames, i)) return;
    BlockLock image(record.image);
    if (!image.ok()) return;
    const auto* frame = image.as<const DibHeader>();
    if (frame->bits != 24 || frame->width <= 0 || frame->height <= 0) return;
    if (range.exact->distinct <= kPaletteEntries) NoteFrameColours(range.exact, frame);
    if (!AddRunColours<true>(&range.tree, PixelRuns{frame})) return;
    range.pixels += static_cast<double>(frame->width) * frame->height;
  }
  range.ok = 1;
}

// Adds the counts of from's children into to's, making the cells to lacks; returns the root
// error the runs through them added in the serial order, less from's own running sums.
double JoinChildren(ColourTree* tree, TreeNode* to, const TreeNode* from, int* ok) {
  double earlier = 0;
  for (int id = 0; id < 8; ++id) {
    if (!(from->children_mask & (1u << id))) continue;
    const TreeNode* source = from->children[id];
    TreeNode* target = to->children[id];
    if (target == nullptr) {
      target = AddChild(tree, to, id, source->level, tree->depth);
      if (target == nullptr) {
        *ok = 0;
        return 0;
      }
    }
    earlier += source->visits * target->error;
    target->error += source->error;
    target->pixel_count += source->pixel_count;
    target->red_sum += source->red_sum;
    target->green_sum += source->green_sum;
    target->blue_sum += source->blue_sum;
    earlier += JoinChildren(tree, target, source, ok);
    if (!*ok) return 0;
  }
  return earlier;
}

int JoinRange(void* user, int32_t k) {
  auto* pass = static_cast<RangePass*>(user);
  RangeTree& range = pass->slots[k % pass->slot_count];
  pass->pixels += range.pixels;
  int ok = range.ok && pass->pixels < kMostExactPixels;
  if (ok) {
    const double earlier = JoinChildren(pass->tree, pass->tree->root, range.tree.root, &ok);
    pass->tree->root->error += range.tree.root->error + earlier;
  }
  if (ok && *pass->exact_open) {
    const ExactColourList* seen = range.exact;
    for (int32_t c = 0; c < seen->distinct && c < kPaletteEntries; ++c) {
      if (!NoteColour(pass->exact, seen->colours[c])) break;
    }
    if (seen->distinct > kPaletteEntries) pass->exact->distinct = kPaletteEntries + 1;
    *pass->exact_open = pass->exact->distinct <= kPaletteEntries;
  }
  ReleaseRangeTree(&range);
  return ok;
}

// 1 when every frame was classified; 0 when the pass cannot give the serial result, or failed
// (the range trees need memory a serial pass does not, and a frame may be refused), with part
// of it in the tree: the caller starts again serially from an empty tree and meets any real
// failure there.
int ClassifyRangesInParallel(const FrameList* frames, ColourTree* tree, ExactColourList* exact,
                             bool* exact_open, int threads) {
  if (MostNodesAtDepth(tree->depth) > tree->node_limit) return 0;
  RangeTree slots[kMaxWorkerThreads] = {};
  FrameRecord first;
  int32_t width = 0, height = 0;
  if (!ReadFrame(&first, frames, 0) || !ImageInfo(first.image, &width, &height, nullptr, nullptr))
    return 0;
  // A range's worker holds one frame locked at a time.
  const int32_t slot_count = NarrowerWindow(std::min(threads, kMaxWorkerThreads),
                                            ItemsInFlight(ImageBlockSize(width, height, 24)));
  // A few ranges per thread keep the threads busy to the end; more frames per range mean
  // fewer joins on the caller's thread.
  const int32_t range_frames = std::clamp<int32_t>(frames->count / (4 * threads), 1, 8);
  const int32_t ranges = (frames->count + range_frames - 1) / range_frames;
  RangePass pass{frames, range_frames, slots, slot_count, tree, exact, exact_open, 0};
  OrderedLoop loop{&pass, ClassifyRange, JoinRange};
  loop.window = slot_count;
  const int32_t joined = RunOrdered(ranges, loop);
  for (RangeTree& range : slots) ReleaseRangeTree(&range);
  return joined == ranges ? 1 : 0;
}

}  // namespace

int QuantizeFrames(int* colours, uint8_t* palette, const FrameList* frames) {
  bool exact = false;
  return QuantizeFramesTelling(colours, palette, frames, &exact);
}

int QuantizeFramesTelling(int* colours, uint8_t* palette, const FrameList* frames,
                          bool* exact_colours) {
  *exact_colours = false;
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

  const int threads = WorkerThreads();
  bool classified = false;
  if (threads > 1 && frames->count > 1) {
    classified = ClassifyRangesInParallel(frames, tree.get(), exact, &exact_open, threads) == 1;
    if (!classified) {
      ReleaseColourTree(tree.get());
      std::memset(exact, 0, sizeof *exact);
      exact_open = true;
      if (!CreateColourTree(tree.get(), TreeDepthForColours(limit))) return 0;
    }
  }
  if (!classified) {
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
    *exact_colours = true;
    return 1;
  }
  if (!ReduceTree(tree.get(), limit)) return 0;
  *colours = ListTreeColours(tree.get(), palette, limit);
  return 1;
}

}  // namespace segora
