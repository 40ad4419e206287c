#pragma once
// The scene's references that the match needs: camera, play area, walls, spawn point, item
// templates, sides, labels and panels. The scene fills them; the controller owns them (it is a
// part of GameManager, which keeps these fields under their own names).
#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace quorbit {

class Player;

struct MatchScene {
  rt::Ref<rt::Camera> mainCamera;                           ///< the gameplay camera
  rt::Ref<rt::Text> statusNetworkText;                      ///< online status line
  rt::Ref<rt::Text> timeSearchingText;                      ///< online search timer (mm:ss)
  rt::Ref<rt::GameObject> plane;                            ///< a point on the play area: sets the drag depth
  std::vector<rt::Ref<rt::Collider>> listWall;              ///< walls 0..3 around the play area (0 toward the table)
  rt::Ref<rt::GameObject> wallCanOpen;                      ///< shown while a dropped item passes wall 0
  rt::Ref<Player> mainPlayer;                               ///< the local player's side
  rt::Template vfx_destroy;                                 ///< effect made where a matched pair is destroyed
  rt::Ref<rt::GameObject> spawnTransform;                   ///< where items are poured from
  std::vector<rt::Template> listObjects;                    ///< item templates; position i carries id i
  rt::Ref<rt::Slider> timeSlider;                           ///< offline remaining-time bar
  rt::Ref<rt::Image> bgTranstation;                         ///< full-screen fade image
  rt::Ref<Player> player1;                                  ///< online: the first side (the master client's)
  rt::Ref<Player> player2;                                  ///< online: the second side
  std::vector<rt::Ref<rt::GameObject>> listTriggerPlayer1;  ///< shown only to the first side
  std::vector<rt::Ref<rt::GameObject>> listTriggerPlayer2;  ///< shown only to the second side
  rt::Ref<rt::Text> scorePlayer1Text;                       ///< online: the first side's score
  rt::Ref<rt::Text> namePlayer1Text;                        ///< online: "YOU" or "ENEMY" for the first side
  rt::Ref<rt::Text> scorePlayer2Text;                       ///< online: the second side's score
  rt::Ref<rt::Text> namePlayer2Text;                        ///< online: "YOU" or "ENEMY" for the second side
  rt::Ref<rt::Text> levelText;                              ///< offline level caption
  rt::Ref<rt::Text> numberHintText;                         ///< shows numberHint
  rt::Ref<rt::Text> numberExtraTimeText;                    ///< shows numberExtraTime
  rt::Ref<rt::GameObject> continuePanel;                    ///< offer to continue a lost offline level
  rt::Ref<rt::GameObject> resultPanel;                      ///< the result panel
  rt::Ref<rt::Text> eloText;                                ///< online rating line
  rt::Ref<rt::Button> hintButton;                           ///< the hint button
  rt::Ref<rt::GameObject> buttonExitGame;                   ///< the exit button of the gameplay screen
  rt::Ref<rt::Text> resultReasonText;                       ///< online: the result panel's reason line
};

}  // namespace quorbit
