#pragma once
// The cross-promotion popup: shows one of our other games each time it appears, moving on
// through the list from one showing to the next, across runs.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"

namespace quorbit {

class PopupAds : public rt::Component {
 public:
  std::vector<std::string> listCover;          ///< cover picture of each other game, index 0..19
  std::vector<std::string> listNameGame;       ///< display name of each other game, index 0..19
  rt::Ref<rt::Image> coverImage;               ///< where the cover is shown
  rt::Ref<rt::Text> nameGameText;              ///< where the name is shown
  rt::Ref<rt::Button> buttonLinkToGooglePlay;  ///< opens the shown game's store page

  /// Opens the store page of other game `idGame` (0..19); anything else opens nothing.
  void LinkToGooglePlay(int idGame);

  /// Shows the next game of the list and moves the stored index on.
  void Start() override;
};

}  // namespace quorbit
