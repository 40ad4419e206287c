/*
 * Turns centre-and-size boxes into UI objects, each builder adding to the one beneath it: Element
 * makes the rectangle, AddImage and AddLabel put a picture or text on it, and AddButton makes an
 * image clickable. FullScreen and AddModalPanel use the same chain for backdrops and cards.
 * Positions are relative to the parent, so nesting an element changes what its box is measured
 * from.
 */
#include "scenes/menu_widgets.h"

#include <utility>

namespace quorbit::scenes::menu {

rt::GameObject& Element(rt::Engine& engine, rt::GameObject* parent, const std::string& name, Box box, int sortOrder) {
  rt::GameObject& object = engine.CreateObject(name, parent);
  auto& rect = object.AddComponent<rt::UIRect>();
  // A zero anchor ties the element to the parent's bottom-left corner, and the half pivot makes
  // the offset describe the element's centre.
  rect.anchor = {0.0f, 0.0f};
  rect.pivot = {0.5f, 0.5f};
  rect.offset = {box.x, box.y};
  rect.size = {box.w, box.h};
  rect.sortOrder = sortOrder;
  return object;
}

rt::Image& AddImage(rt::Engine& engine, rt::GameObject* parent, const std::string& name, Box box, int sortOrder,
                    rt::Color color, float cornerRadius, const std::string& picture) {
  rt::GameObject& object = Element(engine, parent, name, box, sortOrder);
  auto& image = object.AddComponent<rt::Image>();
  image.color = color;
  image.cornerRadius = cornerRadius;
  image.picture = picture;
  return image;
}

rt::Text& AddLabel(rt::Engine& engine, rt::GameObject* parent, const std::string& name, Box box, int sortOrder,
                   const std::string& text, float fontSize, rt::Color color, rt::TextAlign align, bool bold) {
  rt::GameObject& object = Element(engine, parent, name, box, sortOrder);
  auto& label = object.AddComponent<rt::Text>();
  label.text = text;
  label.fontSize = fontSize;
  label.color = color;
  label.align = align;
  label.bold = bold;
  return label;
}

rt::Button& AddButton(rt::Engine& engine, rt::GameObject* parent, const std::string& name, Box box, int sortOrder,
                      const std::string& caption, rt::Color color, std::function<void()> onClick, float fontSize,
                      rt::Color textColor) {
  // The corner radius follows the height: a button 84 high gets 25.2.
  rt::Image& image = AddImage(engine, parent, name, box, sortOrder, color, box.h * 0.3f);
  rt::GameObject& object = image.gameObject();
  auto& button = object.AddComponent<rt::Button>();
  // Calling an empty std::function throws, so an empty callback is never registered.
  if (onClick) button.AddListener(std::move(onClick));
  // Without a caption the button has no children yet, so the caller's first added element becomes
  // child 0; otherwise the caption is child 0.
  if (!caption.empty())
    AddLabel(engine, &object, name + "Caption", {box.w * 0.5f, box.h * 0.5f, box.w - 16.0f, box.h}, sortOrder + 1,
             caption, fontSize, textColor, rt::TextAlign::Center, true);
  return button;
}

rt::GameObject& FullScreen(rt::Engine& engine, rt::GameObject* parent, const std::string& name, int sortOrder) {
  // Far larger than the canvas, so wide or tall windows are covered too.
  return Element(engine, parent, name, {rt::kCanvasWidth * 0.5f, rt::kCanvasHeight * 0.5f, 6000.0f, 6000.0f}, sortOrder);
}

rt::GameObject& AddModalPanel(rt::Engine& engine, const std::string& name, int sortOrder, Box cardBox,
                              rt::GameObject** card) {
  rt::GameObject& root = FullScreen(engine, nullptr, name, sortOrder);
  auto& backdrop = root.AddComponent<rt::Image>();
  backdrop.color = colors::kBackdrop;
  backdrop.blocksPointer = true;
  // The card sits on the canvas, so its position is measured from the canvas, not the backdrop.
  const float dx = 3000.0f - rt::kCanvasWidth * 0.5f;
  // The backdrop is 6000 wide and high and centred on the canvas, so its corner lies half its
  // size, 3000, from that centre. A card at the canvas centre thus lands at (3000, 3000) inside
  // it. The 3000 must change together with FullScreen's size.
  const float dy = 3000.0f - rt::kCanvasHeight * 0.5f;
  rt::Image& cardImage = AddImage(engine, &root, name + "Card", {cardBox.x + dx, cardBox.y + dy, cardBox.w, cardBox.h},
                                  sortOrder + 1, colors::kCard, 28.0f);
  // The card blocks the pointer as well as the backdrop behind it.
  cardImage.blocksPointer = true;
  // A caller that needs no card element may pass null.
  if (card) *card = &cardImage.gameObject();
  return root;
}

}  // namespace quorbit::scenes::menu
