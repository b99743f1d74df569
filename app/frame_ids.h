// The command identifiers of the main window: menu items, buttons, the slider,
// timers and the notifications that worker threads post.
#pragma once

namespace kivrel {

enum FrameId : int {
  kIdQuit = 5006,
  kIdAbout = 5014,
  kIdPrevMemo = 5016,
  kIdNextMemo = 5017,
  kIdShowScript = 5018,
  kIdHideScript = 5019,
  kIdOpenMenu = 5020,
  kIdSaveMemoMenu = 5021,
  kIdPlay = 5022,
  kIdStop = 5023,
  kIdRead = 5024,
  kIdRestoreDictation = 5025,
  kIdSave = 5026,
  kIdRestore = 5027,
  kIdSearchLeft = 5032,
  kIdSearchRight = 5033,
  kIdStepLLLeft = 5034,
  kIdStepLLeft = 5035,
  kIdStepLeft = 5036,
  kIdStepRight = 5037,
  kIdStepRRight = 5038,
  kIdStepRRRight = 5039,
  kIdJumpToStart = 5040,
  kIdJumpLeft = 5041,
  kIdJumpRight = 5042,
  kIdSlider = 5043,
  kIdContinuousPlay = 5044,
  kIdContinuousStop = 5047,
  kIdLockMemo = 5051,
  kIdMemoTour = 5052,
  kIdMemoTourCont = 5053,
  kIdCalculation = 5055,
  kIdTourShowAndCalc = 5056,
  kIdTourShowAndPlay = 5057,
  kIdTourShowAndRecord = 5058,
  kIdWaitRecTimer = 5061,
  kIdPlayCursorTimer = 5062,
  kIdRecordCursorTimer = 5063,
  kIdStreamPlayTimer = 5064,
  kIdRecordStreamTimer = 5065,
  kIdRec = 5066,
  kIdRecDel = 5068,
  kIdDictationCheck = 5069,
  kIdCheckOk = 5070,
  kIdDictationCheckMenu = 5071,
  kIdCheckOkMenu = 5072,
  kIdTourEnd = 5073,
  kIdRecordedChoice = 5074,
  kIdMp3DownloadTimer = 5075,
  kIdMp3DecodeTimer = 5076,
};

// The payload of the calculation notification once the worker has finished.
constexpr int kCalculationFinished = -1;

}  // namespace kivrel
