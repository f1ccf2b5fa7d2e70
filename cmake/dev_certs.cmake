# Development certificates for the local test gateway, made once per build
# folder with openssl and kept, so rebuilds keep the same pins. Nothing here
# is committed; a release build passes QK_PINS and QK_EXTRA_CA itself.
#
#   ca            development CA (basicConstraints CA:TRUE), the extra CA
#   leaf          127.0.0.1 / localhost, signed by ca: the pinned server
#   backup        a second key whose hash is the backup pin
#   unpinned      127.0.0.1 / localhost, signed by ca, another key
#   wrong_host    the pinned leaf key, signed by ca, for another host name
#   untrusted_ca  a self-signed CA nobody trusts, and untrusted (its leaf)

find_program(QK_OPENSSL openssl)
set(QK_DEV_CERT_DIR ${CMAKE_BINARY_DIR}/dev_certs)

if(NOT QK_OPENSSL)
  message(WARNING "openssl not found: no development certificates; pins stay as given")
  return()
endif()

file(MAKE_DIRECTORY ${QK_DEV_CERT_DIR})

function(_qk_openssl)
  execute_process(COMMAND ${QK_OPENSSL} ${ARGN}
                  WORKING_DIRECTORY ${QK_DEV_CERT_DIR}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl ${ARGN} failed: ${err}")
  endif()
endfunction()

function(_qk_key name)
  if(NOT EXISTS ${QK_DEV_CERT_DIR}/${name}.key)
    _qk_openssl(genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256
                -out ${name}.key)
  endif()
endfunction()

# Self-signed CA certificate.
function(_qk_ca name cn)
  _qk_key(${name})
  if(NOT EXISTS ${QK_DEV_CERT_DIR}/${name}.pem)
    # Certificates signed by an earlier CA of this name are made again.
    set(_qk_new_ca_${name} TRUE PARENT_SCOPE)
    _qk_openssl(req -x509 -new -key ${name}.key -sha256 -days 3650
                -subj "/CN=${cn}" -out ${name}.pem
                -addext "basicConstraints=critical,CA:TRUE"
                -addext "keyUsage=critical,keyCertSign,cRLSign")
  endif()
endfunction()

# Server certificate `name` with key `key`, for `san`, signed by `ca`.
function(_qk_leaf name key ca san)
  _qk_key(${key})
  if(_qk_new_ca_${ca})
    file(REMOVE ${QK_DEV_CERT_DIR}/${name}.pem)
  endif()
  if(NOT EXISTS ${QK_DEV_CERT_DIR}/${name}.pem)
    file(WRITE ${QK_DEV_CERT_DIR}/${name}.ext
         "basicConstraints=CA:FALSE\n"
         "keyUsage=critical,digitalSignature\n"
         "extendedKeyUsage=serverAuth\n"
         "subjectAltName=${san}\n")
    string(RANDOM LENGTH 12 ALPHABET 0123456789 serial)
    _qk_openssl(req -new -key ${key}.key -subj "/CN=${name}" -out ${name}.csr)
    _qk_openssl(x509 -req -in ${name}.csr -CA ${ca}.pem -CAkey ${ca}.key
                -set_serial 1${serial} -days 3650 -sha256
                -extfile ${name}.ext -out ${name}.pem)
  endif()
endfunction()

_qk_ca(ca "qk development CA")
_qk_leaf(leaf leaf ca "IP:127.0.0.1,DNS:localhost")
_qk_key(backup)
_qk_leaf(unpinned unpinned ca "IP:127.0.0.1,DNS:localhost")
_qk_leaf(wrong_host leaf ca "DNS:wrong-host.invalid")
_qk_ca(untrusted_ca "qk untrusted CA")
_qk_leaf(untrusted untrusted untrusted_ca "IP:127.0.0.1,DNS:localhost")

# Base64 SHA-256 of a key's DER SubjectPublicKeyInfo.
function(_qk_spki_pin key out)
  execute_process(
    COMMAND ${QK_OPENSSL} pkey -in ${key}.key -pubout -outform DER
    COMMAND ${QK_OPENSSL} dgst -sha256 -binary
    COMMAND ${QK_OPENSSL} base64 -A
    WORKING_DIRECTORY ${QK_DEV_CERT_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE pin OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR pin STREQUAL "")
    message(FATAL_ERROR "could not hash the public key of ${key}")
  endif()
  set(${out} "${pin}" PARENT_SCOPE)
endfunction()

_qk_spki_pin(leaf QK_DEV_LEAF_PIN)
_qk_spki_pin(backup QK_DEV_BACKUP_PIN)
_qk_spki_pin(unpinned QK_DEV_UNPINNED_PIN)

set(QK_DEV_PINS "${QK_DEV_LEAF_PIN},${QK_DEV_BACKUP_PIN}")
file(READ ${QK_DEV_CERT_DIR}/ca.pem QK_DEV_EXTRA_CA)
string(STRIP "${QK_DEV_EXTRA_CA}" QK_DEV_EXTRA_CA)

# Paths for the tests and the test gateway only (never the app).
configure_file(${CMAKE_CURRENT_LIST_DIR}/dev_certs.h.in
               ${CMAKE_BINARY_DIR}/generated_test/qk/dev_certs.h @ONLY)
