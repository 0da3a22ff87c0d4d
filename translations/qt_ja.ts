<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Japanese for the texts of Qt's own dialogs that Qt's catalogue lacks. -->
<TS version="2.1" language="ja" sourcelanguage="en">
  <context>
    <name>QPrintSettingsOutput</name>
    <message>
      <source>Double Sided Printing</source>
      <translation>両面印刷</translation>
    </message>
    <message>
      <source>Off</source>
      <translation>しない</translation>
    </message>
    <message>
      <source>Long side binding</source>
      <translation>長辺綴じ</translation>
    </message>
    <message>
      <source>Short side binding</source>
      <translation>短辺綴じ</translation>
    </message>
    <message>
      <source>Pages</source>
      <translation>ページ</translation>
    </message>
  </context>
  <context>
    <name>QAbstractFileIconProvider</name>
    <message>
      <source>Folder</source>
      <translation>フォルダ</translation>
    </message>
    <message>
      <source>File</source>
      <translation>ファイル</translation>
    </message>
    <message>
      <source>Drive</source>
      <translation>ドライブ</translation>
    </message>
  </context>
</TS>
