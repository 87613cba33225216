list(APPEND screen_sources
    effects/RandomSource.h
    effects/ActionEffects.cpp effects/ActionEffects.h
    effects/EffectClips.cpp effects/EffectClips.h
    effects/Hart.cpp effects/Hart.h
    effects/LikeButton.cpp effects/LikeButton.h
    effects/MagicDrawBox.cpp effects/MagicDrawBox.h
    effects/MagicDrawLayer.cpp effects/MagicDrawLayer.h
    effects/MagicDrawPlayer.cpp effects/MagicDrawPlayer.h
    effects/MagicDrawStage.cpp effects/MagicDrawStage.h)
list(APPEND screen_skins effects/LikeButtonSkin.qml effects/MagicDrawBoxSkin.qml
    effects/PopUpBuyMagicDrawSkin.qml)
