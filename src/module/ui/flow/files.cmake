list(APPEND ui_sources flow/FlowLayout.cpp flow/FlowLayout.h)
