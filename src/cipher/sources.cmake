list(APPEND CORE_SOURCES
  cipher/CipherKey.cpp cipher/CipherKey.h
  cipher/CipherSettings.cpp cipher/CipherSettings.h
  cipher/CipherVfs.cpp cipher/CipherVfs.h
  cipher/FileFormat.cpp cipher/FileFormat.h
  cipher/PageCodec.cpp cipher/PageCodec.h
  cipher/PageReadAhead.cpp cipher/PageReadAhead.h
  cipher/SecretBytes.cpp cipher/SecretBytes.h)
