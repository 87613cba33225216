list(APPEND chat_sources translator/PopUpTranslator.cpp translator/PopUpTranslator.h)
