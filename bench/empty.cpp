// SPDX-License-Identifier: ISC
int main() {}
