list(APPEND chat_sources translit/Transliter.cpp translit/Transliter.h)
