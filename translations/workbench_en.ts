<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CipherSettings</name>
    <message>
        <source>页大小必须是 512 到 65536 之间的 2 的幂</source>
        <translation>The page size must be a power of 2 from 512 to 65536</translation>
    </message>
    <message>
        <source>密钥派生的迭代次数至少为 1</source>
        <translation>The key derivation needs at least 1 iteration</translation>
    </message>
    <message>
        <source>明文头的大小必须是 0 到 96 之间 16 的倍数</source>
        <translation>The plaintext header size must be a multiple of 16 from 0 to 96</translation>
    </message>
    <message>
        <source>有明文头的文件需要 16 字节（32 个十六进制数字）的盐</source>
        <translation>A file with a plaintext header needs a salt of 16 bytes (32 hexadecimal digits)</translation>
    </message>
    <message>
        <source>只有保留明文头的文件才单独保存盐</source>
        <translation>Only a file that keeps a plaintext header keeps its salt apart</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>加密格式</source>
        <translation>Cipher format</translation>
    </message>
    <message>
        <source>加密算法</source>
        <translation>Cipher</translation>
    </message>
    <message>
        <source>加密页大小</source>
        <translation>Cipher page size</translation>
    </message>
    <message>
        <source>密钥派生算法</source>
        <translation>Key derivation</translation>
    </message>
    <message>
        <source>密钥派生迭代次数</source>
        <translation>Key derivation iterations</translation>
    </message>
    <message>
        <source>HMAC 算法</source>
        <translation>HMAC algorithm</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>HMAC 页号字节序</source>
        <translation>HMAC page number byte order</translation>
    </message>
    <message>
        <source>大端序</source>
        <translation>Big-endian</translation>
    </message>
    <message>
        <source>小端序</source>
        <translation>Little-endian</translation>
    </message>
    <message>
        <source>每页保留字节</source>
        <translation>Reserved bytes per page</translation>
    </message>
    <message>
        <source>明文头大小</source>
        <translation>Plaintext header size</translation>
    </message>
    <message>
        <source>盐</source>
        <translation>Salt</translation>
    </message>
    <message>
        <source>SQLCipher 2（页号大端序）</source>
        <translation>SQLCipher 2 (big-endian page numbers)</translation>
    </message>
</context>
<context>
    <name>ExportCommands</name>
    <message>
        <source>JSON 文件(*.json)|*.json|JSON Lines 文件，每行一个对象(*.jsonl)|*.jsonl</source>
        <translation>JSON files(*.json)|*.json|JSON Lines files, one object a line(*.jsonl)|*.jsonl</translation>
    </message>
    <message>
        <source>表数据为 JSON…</source>
        <translation>Table data as JSON…</translation>
    </message>
    <message>
        <source>查询结果为 JSON…</source>
        <translation>Query result as JSON…</translation>
    </message>
    <message>
        <source>导出为 JSON…</source>
        <translation>Export as JSON…</translation>
    </message>
</context>
<context>
    <name>FileFormat</name>
    <message>
        <source>该文件是加密的数据库，需要密码才能打开。请用 文件 / 打开数据库 并输入密码。</source>
        <translation>The file is an encrypted database and opens only with its password. Use File / Open Database and enter the password.</translation>
    </message>
    <message>
        <source>无法打开该文件：密码错误，或者该文件不是数据库，或者它的加密设置不是 SQLCipher 4、3、2、1 的默认设置。如果知道它的加密设置，请用 文件 / 以加密设置打开… 打开。</source>
        <translation>The file cannot be opened: the password is wrong, or the file is not a database, or its cipher settings are not the defaults of SQLCipher 4, 3, 2 or 1. If you know its cipher settings, open it with File / Open with Cipher Settings….</translation>
    </message>
    <message>
        <source>该文件不是数据库：它既不是 SQLite 数据库，也不像加密的数据库。</source>
        <translation>The file is not a database: it is neither an SQLite database nor looks like an encrypted one.</translation>
    </message>
    <message>
        <source>该文件是未加密的 SQLite 数据库，不需要密码；已按未加密的数据库打开。</source>
        <translation>The file is an unencrypted SQLite database and needs no password; it was opened unencrypted.</translation>
    </message>
</context>
<context>
    <name>LanguageMenu</name>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>下次启动程序时，界面语言将改为：%1。</source>
        <translation>The interface language will be %1 from the next start.</translation>
    </message>
</context>
<context>
    <name>PlotDock</name>
    <message>
        <source>图表</source>
        <translation>Chart</translation>
    </message>
    <message>
        <source>折线图</source>
        <translation>Line chart</translation>
    </message>
    <message>
        <source>散点图</source>
        <translation>Scatter chart</translation>
    </message>
    <message>
        <source>柱状图</source>
        <translation>Bar chart</translation>
    </message>
    <message>
        <source>最多绘制的点数；行数更多时均匀抽样</source>
        <translation>The most points drawn; more rows are sampled evenly</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>X 轴</source>
        <translation>X axis</translation>
    </message>
    <message>
        <source>最多点数</source>
        <translation>Most points</translation>
    </message>
    <message>
        <source>Y 轴（可选多列）</source>
        <translation>Y axis (one or more columns)</translation>
    </message>
    <message>
        <source>重新绘制</source>
        <translation>Redraw</translation>
    </message>
    <message>
        <source>保存图片…</source>
        <translation>Save picture…</translation>
    </message>
    <message>
        <source>读取已停止</source>
        <translation>Reading stopped</translation>
    </message>
    <message>
        <source>行号</source>
        <translation>Row number</translation>
    </message>
    <message>
        <source>查询仍在执行，结束后绘制</source>
        <translation>The query is still running; drawn when it ends</translation>
    </message>
    <message>
        <source>读取被中断：本程序要写入数据库；点“重新绘制”再读</source>
        <translation>Reading interrupted: the program has to write to the database; click “Redraw” to read again</translation>
    </message>
    <message>
        <source>没有可绘制的表或查询结果</source>
        <translation>No table or query result to draw</translation>
    </message>
    <message>
        <source>请在 Y 轴中选择至少一列</source>
        <translation>Choose at least one column for the Y axis</translation>
    </message>
    <message>
        <source>正在统计行数…</source>
        <translation>Counting the rows…</translation>
    </message>
    <message>
        <source>正在读取… 已读取 %1 / %2 行</source>
        <translation>Reading… %1 of %2 rows read</translation>
    </message>
    <message>
        <source>共 %1 行，均匀抽取 %2 行绘制（每 %3 行取 1 行）</source>
        <translation>%1 rows; %2 rows drawn, sampled evenly (one row in %3)</translation>
    </message>
    <message>
        <source>共 %1 行，全部绘制</source>
        <translation>%1 rows, all drawn</translation>
    </message>
    <message>
        <source>；%1 个值为 NULL 或不是数字，未绘制</source>
        <translation>; %1 values are NULL or not numbers and are not drawn</translation>
    </message>
    <message>
        <source>查询结果</source>
        <translation>Query result</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>PNG 图片(*.png)|*.png|SVG 图片(*.svg)|*.svg</source>
        <translation>PNG pictures(*.png)|*.png|SVG pictures(*.svg)|*.svg</translation>
    </message>
    <message>
        <source>无法生成图片</source>
        <translation>Could not make the picture</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Could not write the file %1: %2</translation>
    </message>
</context>
<context>
    <name>TMainF</name>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>打开数据库</source>
        <translation>Open Database</translation>
    </message>
    <message>
        <source>表</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>新建表</source>
        <translation>New Table</translation>
    </message>
    <message>
        <source>删除表</source>
        <translation>Delete Table</translation>
    </message>
    <message>
        <source>管理</source>
        <translation>Manage</translation>
    </message>
    <message>
        <source>加密</source>
        <translation>Encrypt</translation>
    </message>
    <message>
        <source>解密</source>
        <translation>Decrypt</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change Password</translation>
    </message>
    <message>
        <source>添加表</source>
        <translation>Add Table</translation>
    </message>
    <message>
        <source>关闭数据库</source>
        <translation>Close Database</translation>
    </message>
    <message>
        <source>上次对该数据库的加密、解密或修改密码没有完成，已经撤销：数据库保留原来的内容和密码，留下的临时副本已删除。</source>
        <translation>The last encryption, decryption or password change of this database did not finish and was undone: the database keeps its former content and password, and the temporary copy left behind was deleted.</translation>
    </message>
</context>
<context>
    <name>ValuePanel</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>应用时写为紧凑 JSON</source>
        <translation>Apply as compact JSON</translation>
    </message>
    <message>
        <source>选中：去掉空白后写回（成员顺序和数字不变）；不选：按文本框中的原样写回</source>
        <translation>Checked: written back without blanks (members and numbers as they are); unchecked: written as the text box holds it</translation>
    </message>
    <message>
        <source>布尔</source>
        <translation>Boolean</translation>
    </message>
    <message>
        <source>数字</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>字符串</source>
        <translation>String</translation>
    </message>
    <message>
        <source>数组</source>
        <translation>Array</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>Object</translation>
    </message>
    <message>
        <source>[%1 项]</source>
        <translation>[%1 items]</translation>
    </message>
    <message>
        <source>{%1 个成员}</source>
        <translation>{%1 members}</translation>
    </message>
    <message>
        <source>（对象）</source>
        <translation>(object)</translation>
    </message>
    <message>
        <source>（数组）</source>
        <translation>(array)</translation>
    </message>
</context>
</TS>
