Take the LAMP, xyzzy
k
opcodes_test.qzl
opcodes_test.qzl
