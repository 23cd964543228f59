#pragma once
// A window's draw lists that look the same as in the frame before are shown
// as one quad each of a picture painted from them, instead of their
// thousands of vertices: the software OpenGL driver shades, sets up and
// bins every triangle on the frame's own thread, so a page of cards and
// text costs it milliseconds and a quad microseconds. A list is painted in
// the second frame running that it comes out the same (one that changes
// every frame is drawn as it is), shown from its picture while it stays the
// same, and let go with its window. The picture holds the list's colours
// premultiplied over transparency and goes over what lies below it as the
// list itself would.

#include <cstddef>
#include <memory>
#include <vector>

struct ImDrawData;
struct ImDrawList;

namespace hv::player {

class TextureMaker;

// What went to the renderer in the last frame.
struct StillCounts {
  int lists = 0;            // the toolkit's lists
  int from_pictures = 0;    // lists shown from their pictures
  int painted = 0;          // pictures painted this frame
  int vertices = 0, draw_calls = 0;
};

class StillLists {
 public:
  // `paint` false: every list is rendered as it is.
  explicit StillLists(TextureMaker& maker, bool paint = true);
  ~StillLists();
  StillLists(const StillLists&) = delete;
  StillLists& operator=(const StillLists&) = delete;

  // What to render in place of `drawn` (the toolkit's, kept as it is): its
  // lists in their order as one list, those that stayed the same swapped
  // for their pictures. Valid until the next call. Paints through the
  // maker, so the window's context is current.
  const ImDrawData& shown(const ImDrawData& drawn);

  const StillCounts& counts() const { return counts_; }
  // Pictures held now.
  std::size_t pictures() const;

 private:
  struct Kept;
  class Frame;
  bool paint(Kept& kept, const ImDrawList& list, float scale, int fb_width, int fb_height);

  TextureMaker& maker_;
  bool paint_;
  std::vector<std::unique_ptr<Kept>> kept_;
  std::unique_ptr<Frame> frame_;
  ImDrawList* list_ = nullptr;
  std::unique_ptr<ImDrawData> data_;
  StillCounts counts_;
};

}  // namespace hv::player
